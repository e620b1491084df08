#pragma once
// Transfer-matrix formulation of a stack, and the per-layer amplitude recursion.
#include <vector>

#include "complex.hpp"
#include "enums.hpp"
#include "layer.hpp"
#include "matrix_method.hpp"

namespace ondulo {

// Row-major 2x2 matrix of complex numbers.
struct Matrix2 {
    Complex m00;
    Complex m01;
    Complex m10;
    Complex m11;
};

// Amplitudes (a, b) of a layer's field a*e^{+i*kz*xi} + b*e^{-i*kz*xi}.
struct AmplitudePair {
    Complex a;
    Complex b;
};

// The two distinct elements of an interface matrix, which is symmetric with
// equal diagonal elements: each is one division, by the right side's normal
// wave number for TE, by the left side's weighted one for TM.
struct InterfaceElements {
    Complex diagonal;
    Complex off;
};

template <bool tm>
inline InterfaceElements transfer_interface(double n_left, double n_right, Complex k_left,
                                            Complex k_right) {
    const Complex half = from_real(0.5);
    const WeightedWaveNumbers w = weighted<tm>(n_left, n_right, k_left, k_right);
    const Complex p = (w.left + w.right) * half;
    const Complex q = tm ? (w.left - w.right) * half : (w.right - w.left) * half;
    const Complex divisor = tm ? w.left : w.right;
    return InterfaceElements{p / divisor, q / divisor};
}

Matrix2 operator*(const Matrix2& x, const Matrix2& y);
AmplitudePair operator*(const Matrix2& m, const AmplitudePair& v);

struct TransferMatrix {
    // Propagation through one layer of index n and thickness d.
    static Matrix2 matrix_propagation(double n, double d, double omega, double beta);
    // The same from the layer's normal wave number.
    static Matrix2 matrix_propagation_kz(Complex kz, double d);

    // The step from a layer of index n_left to the next layer, of index n_right.
    static Matrix2 matrix_interface(Polarization polarization, double n_left, double n_right,
                                    double omega, double beta);
    // The same from the normal wave numbers of both sides.
    static Matrix2 matrix_interface_kz(Polarization polarization, double n_left, double n_right,
                                       Complex k_left, Complex k_right);
};

// Matrix of the whole stack; InternalFailure for fewer than two layers.
Matrix2 calculate_t_matrix(const std::vector<Layer>& layers, Polarization polarization,
                           double omega, double beta);

// One amplitude pair per layer, carried from the pair (a0, b0) of the first
// medium; InternalFailure for fewer than two layers.
std::vector<AmplitudePair> get_propagation_coefficients_transfer(
    const std::vector<Layer>& layers, Polarization polarization, double omega, double beta,
    Complex a0, Complex b0);

}  // namespace ondulo
