#pragma once
// Every guided mode of a lossless planar stack: isolated one by one by
// bisection on the exact mode count, then refined to adjacent doubles.
#include <limits>
#include <vector>

#include "diagonal_layer.hpp"
#include "enums.hpp"
#include "interruption.hpp"
#include "layer.hpp"
#include "target.hpp"

namespace ondulo {

struct GuidedMode {
    double beta;  // propagation constant
    double neff;  // beta / omega
};

// All guided modes, largest beta first: every beta above both outer light
// lines at which a field decays into both outer media. Modes that lie within
// one double of each other come out as equal values, one entry per mode.
// RefusedInput (errors.hpp) for a stack the count cannot treat, and for
// more than `max_modes` modes, which is known from the first count, before
// anything is allocated; OutOfMemory when the modes do not fit in memory.
// `interruption` may stop a long run (many modes of a thick stack) between two
// counts.
std::vector<GuidedMode> guided_modes(const std::vector<Layer>& layers, double omega,
                                     Polarization polarization, Interruption interruption = {},
                                     target_size max_modes = std::numeric_limits<target_size>::max());

// The same for layers with diagonal permittivity tensors (diagonal_layer.hpp):
// TE sees n_y, TM n_x and n_z; a TM mode is guided above omega*n_x of both
// outer media. Equal components give the isotropic stack's modes bit for bit.
std::vector<GuidedMode> guided_modes(const std::vector<DiagonalLayer>& layers, double omega,
                                     Polarization polarization, Interruption interruption = {},
                                     target_size max_modes = std::numeric_limits<target_size>::max());

}  // namespace ondulo
