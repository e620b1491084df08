#pragma once
// Scattering-matrix formulation of a stack, joined by the Redheffer star product.
#include <vector>

#include "complex.hpp"
#include "enums.hpp"
#include "layer.hpp"

namespace ondulo {

// Scattering coefficients of one section, in their stored order.
struct SMatrix {
    Complex S12;  // leaving on the left, for a unit wave arriving from the right
    Complex S22;  // leaving on the right, for a unit wave arriving from the right
    Complex S11;  // leaving on the left, for a unit wave arriving from the left
    Complex S21;  // leaving on the right, for a unit wave arriving from the left
};

struct ScatteringMatrix {
    static SMatrix matrix_interface(Polarization polarization, double n_left, double n_right,
                                    double omega, double beta);
};

// Joins section a (on the left) to section b (on the right).
SMatrix star_product(const SMatrix& a, const SMatrix& b);

// Coefficients of the whole stack; InternalFailure for fewer than two layers.
SMatrix calculate_s_matrix(const std::vector<Layer>& layers, Polarization polarization,
                           double omega, double beta);

}  // namespace ondulo
