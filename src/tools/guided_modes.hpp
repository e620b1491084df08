#pragma once
// Every guided mode of a lossless planar stack: isolated one by one by
// bisection on the exact mode count, then refined to adjacent doubles.
#include <vector>

#include "enums.hpp"
#include "interruption.hpp"
#include "layer.hpp"

namespace ondulo {

struct GuidedMode {
    double beta;  // propagation constant
    double neff;  // beta / omega
};

// All guided modes, largest beta first: every beta above both outer light
// lines at which a field decays into both outer media. Modes that lie within
// one double of each other come out as equal values, one entry per mode.
// GuidedModeFailure (errors.hpp) for a stack the count cannot treat.
// `interruption` may stop a long run (many modes of a thick stack) between two
// counts.
std::vector<GuidedMode> guided_modes(const std::vector<Layer>& layers, double omega,
                                     Polarization polarization, Interruption interruption = {});

}  // namespace ondulo
