#pragma once
// The stack: sampling grid and index profile, effective-index search, field profiles.
#include <string>
#include <variant>
#include <vector>

#include "complex.hpp"
#include "enums.hpp"
#include "layer.hpp"
#include "target.hpp"
#include "transfer_matrix.hpp"

namespace ondulo {

struct MultiLayer {
    double plot_step = 0.001;
    std::vector<Layer> layers;
    BackEnd backend = BackEnd::Transfer;
    int level_limit = 10;
};

struct GridData {
    std::vector<double> x;                  // sample positions, from -d(0) by plot_step
    std::vector<double> boundaries;         // reference position of each layer, then the far edge
    std::vector<target_size> sample_bounds; // layer i owns samples [sample_bounds[i], sample_bounds[i+1])
};

struct IndexData {
    std::vector<double> x;
    std::vector<double> n;
};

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

// The text of a requested mode that the search did not find.
struct ModeNotFound {
    std::string message;
};

// InternalFailure for an empty stack or a sample count a 32-bit size_t cannot hold.
GridData get_grid_data(const MultiLayer& stack);

IndexData index_profile(const MultiLayer& stack);

// Every effective index the search finds, largest first.
std::vector<double> effective_indices(const MultiLayer& stack, double omega,
                                      Polarization polarization);

// "Mode {mode} not found. Only {count} modes (0->{count - 1}) available.", the
// last number in 32-bit unsigned arithmetic (4294967295 for no modes).
std::string mode_not_found_message(target_size mode, target_size count);

// Effective index of mode `mode` (0: the largest), or the failure text.
std::variant<double, ModeNotFound> neff(const MultiLayer& stack, double omega,
                                        Polarization polarization, target_size mode);

// a*e^{+i*kz*xi} + b*e^{-i*kz*xi} of each sample's layer, xi measured from the
// layer's reference position.
std::vector<Complex> get_field_componet(const std::vector<Layer>& layers,
                                        const std::vector<AmplitudePair>& amplitudes,
                                        double omega, double beta, const GridData& grid);

// Composite trapezoidal rule on a uniform grid.
Complex integrate_trapezoid(const std::vector<double>& positions,
                            const std::vector<Complex>& values);

// The six components of one mode, normalised to unit power, or the search's failure text.
std::variant<FieldData, ModeNotFound> field(const MultiLayer& stack, double omega,
                                            Polarization polarization, target_size mode);

}  // namespace ondulo
