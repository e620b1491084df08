#pragma once
// Field profiles of a mode on the sampling grid, normalised to unit power.
#include <variant>
#include <vector>

#include "complex.hpp"
#include "enums.hpp"
#include "grid.hpp"
#include "interruption.hpp"
#include "layer.hpp"
#include "search.hpp"
#include "target.hpp"
#include "transfer_matrix.hpp"

namespace ondulo {

struct MultiLayer;

struct FieldData {
    std::vector<double> x;
    std::vector<Complex> Ex;
    std::vector<Complex> Ey;
    std::vector<Complex> Ez;
    std::vector<Complex> Hx;
    std::vector<Complex> Hy;
    std::vector<Complex> Hz;
};

// Impedance of free space; the magnetic components are divided by it.
inline constexpr double Z0 = 376.73031346177066;

// a*e^{+i*kz*xi} + b*e^{-i*kz*xi} of each sample's layer, xi measured from the
// layer's reference position. InternalFailure when the grid, the amplitudes
// and the layers do not belong together. A grid of many samples lets
// `interruption` stop the evaluation.
std::vector<Complex> get_field_componet(const std::vector<Layer>& layers,
                                        const std::vector<AmplitudePair>& amplitudes,
                                        double omega, double beta, const GridData& grid,
                                        Interruption interruption = {});

// Composite trapezoidal rule on a uniform grid; InternalFailure for lengths
// that differ or fewer than two samples.
Complex integrate_trapezoid(const std::vector<double>& positions,
                            const std::vector<Complex>& values);

// The six components of one mode, normalised to unit power, or the search's
// failure text. InternalFailure for the scattering back end and for the
// failures of the grid. `interruption` may stop the search and the evaluation
// on the grid.
std::variant<FieldData, ModeNotFound> field(const MultiLayer& stack, double omega,
                                            Polarization polarization, target_size mode,
                                            Interruption interruption = {});

}  // namespace ondulo
