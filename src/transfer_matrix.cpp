#include "transfer_matrix.hpp"

#include <cstddef>
#include <string>

#include "errors.hpp"
#include "complex.hpp"

namespace ondulo {

namespace {

constexpr Complex minus_i{0.0, -1.0};

// Small values by value, so that the stack loop keeps everything in registers.
inline Matrix2 multiply(Matrix2 x, Matrix2 y) {
    return Matrix2{x.m00 * y.m00 + x.m01 * y.m10, x.m00 * y.m01 + x.m01 * y.m11,
                   x.m10 * y.m00 + x.m11 * y.m10, x.m10 * y.m01 + x.m11 * y.m11};
}

inline AmplitudePair apply(Matrix2 m, AmplitudePair v) {
    return AmplitudePair{m.m00 * v.a + m.m01 * v.b, m.m10 * v.a + m.m11 * v.b};
}

// diag(e^{+i*kz*d}, e^{-i*kz*d}); the off-diagonal elements are exact zeros.
inline Matrix2 propagation(Complex kz, double d) {
    const Complex thickness = real(d);
    return Matrix2{cexp((plus_i * kz) * thickness), complex_zero, complex_zero,
                   cexp((minus_i * kz) * thickness)};
}

// The interface matrix is symmetric with equal diagonal elements, so each of
// its two distinct elements is one division.
template <bool tm>
inline Matrix2 interface(double n_left, double n_right, Complex k_left, Complex k_right) {
    const Complex half = real(0.5);
    if constexpr (tm) {
        const Complex weighted_left = (real(n_right) * real(n_right)) * k_left;
        const Complex weighted_right = (real(n_left) * real(n_left)) * k_right;
        const Complex p = (weighted_left + weighted_right) * half;
        const Complex q = (weighted_left - weighted_right) * half;
        const Complex diagonal = p / weighted_left;
        const Complex off = q / weighted_left;
        return Matrix2{diagonal, off, off, diagonal};
    } else {
        const Complex p = (k_left + k_right) * half;
        const Complex q = (k_right - k_left) * half;
        const Complex diagonal = p / k_right;
        const Complex off = q / k_right;
        return Matrix2{diagonal, off, off, diagonal};
    }
}

void require_two_layers(std::size_t count, const char* operation) {
    if (count < 2) {
        throw InternalFailure(std::string(operation) + " needs at least two layers, got " +
                              std::to_string(count) +
                              ": a stack of fewer layers has no interface");
    }
}

// One pass over the layers: every normal wave number is computed once and
// serves both interfaces of its layer and the layer's propagation.
template <bool tm>
Matrix2 stack_matrix(const Layer* layers, std::size_t count, double omega, double beta) {
    Complex k_left = normal_wave_number(layers[0].n, omega, beta);
    Complex k_right = normal_wave_number(layers[1].n, omega, beta);
    Matrix2 t = interface<tm>(layers[0].n, layers[1].n, k_left, k_right);
    for (std::size_t j = 1; j + 1 < count; ++j) {
        const Complex k_next = normal_wave_number(layers[j + 1].n, omega, beta);
        t = multiply(multiply(t, propagation(k_right, layers[j].d)),
                     interface<tm>(layers[j].n, layers[j + 1].n, k_right, k_next));
        k_right = k_next;
    }
    return t;
}

template <bool tm>
std::vector<AmplitudePair> carry_amplitudes(const Layer* layers, std::size_t count,
                                            double omega, double beta, Complex a0, Complex b0) {
    std::vector<AmplitudePair> out;
    out.reserve(count);
    out.push_back(AmplitudePair{a0, b0});
    Complex k_left = normal_wave_number(layers[0].n, omega, beta);
    Complex k_right = normal_wave_number(layers[1].n, omega, beta);
    AmplitudePair v = apply(interface<tm>(layers[0].n, layers[1].n, k_left, k_right), out[0]);
    out.push_back(v);
    for (std::size_t j = 1; j + 1 < count; ++j) {
        const Complex k_next = normal_wave_number(layers[j + 1].n, omega, beta);
        // From the left edge of layer j to its right edge, then into layer j+1.
        const AmplitudePair w = apply(propagation(k_right, layers[j].d), v);
        v = apply(interface<tm>(layers[j].n, layers[j + 1].n, k_right, k_next), w);
        out.push_back(v);
        k_right = k_next;
    }
    return out;
}

}  // namespace

Matrix2 operator*(const Matrix2& x, const Matrix2& y) { return multiply(x, y); }

AmplitudePair operator*(const Matrix2& m, const AmplitudePair& v) { return apply(m, v); }

Matrix2 TransferMatrix::matrix_propagation(double n, double d, double omega, double beta) {
    return propagation(normal_wave_number(n, omega, beta), d);
}

Matrix2 TransferMatrix::matrix_propagation_kz(Complex kz, double d) { return propagation(kz, d); }

Matrix2 TransferMatrix::matrix_interface(Polarization polarization, double n_left,
                                         double n_right, double omega, double beta) {
    return matrix_interface_kz(polarization, n_left, n_right,
                               normal_wave_number(n_left, omega, beta),
                               normal_wave_number(n_right, omega, beta));
}

Matrix2 TransferMatrix::matrix_interface_kz(Polarization polarization, double n_left,
                                            double n_right, Complex k_left, Complex k_right) {
    return is_tm(polarization) ? interface<true>(n_left, n_right, k_left, k_right)
                               : interface<false>(n_left, n_right, k_left, k_right);
}

Matrix2 calculate_t_matrix(const std::vector<Layer>& layers, Polarization polarization,
                           double omega, double beta) {
    require_two_layers(layers.size(), "calculate_t_matrix");
    return is_tm(polarization) ? stack_matrix<true>(layers.data(), layers.size(), omega, beta)
                               : stack_matrix<false>(layers.data(), layers.size(), omega, beta);
}

std::vector<AmplitudePair> get_propagation_coefficients_transfer(
    const std::vector<Layer>& layers, Polarization polarization, double omega, double beta,
    Complex a0, Complex b0) {
    require_two_layers(layers.size(), "get_propagation_coefficients_transfer");
    return is_tm(polarization)
               ? carry_amplitudes<true>(layers.data(), layers.size(), omega, beta, a0, b0)
               : carry_amplitudes<false>(layers.data(), layers.size(), omega, beta, a0, b0);
}

}  // namespace ondulo
