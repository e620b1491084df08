#include "scattering_matrix.hpp"

#include <cstddef>
#include <string>

#include "errors.hpp"
#include "complex.hpp"

namespace ondulo {

namespace {

template <bool tm>
inline SMatrix interface(double n_left, double n_right, Complex k_left, Complex k_right) {
    Complex w_left = k_left;
    Complex w_right = k_right;
    if constexpr (tm) {
        w_left = (real(n_right) * real(n_right)) * k_left;
        w_right = (real(n_left) * real(n_left)) * k_right;
    }
    const Complex sum = w_left + w_right;
    return SMatrix{(w_right + w_right) / sum, (w_right - w_left) / sum,
                   (w_left - w_right) / sum, (w_left + w_left) / sum};
}

inline SMatrix star(SMatrix a, SMatrix b) {
    const Complex d = real(1.0) - a.S22 * b.S11;
    SMatrix c;
    c.S11 = a.S11 + a.S12 * b.S11 * a.S21 / d;
    c.S12 = a.S12 * b.S12 / d;
    c.S21 = b.S21 * a.S21 / d;
    c.S22 = b.S22 + b.S21 * a.S22 * b.S12 / d;
    return c;
}

// An inner layer passes e^{+i*kz*d} both ways and reflects nothing.
inline SMatrix propagation(Complex kz, double d) {
    const Complex phase = cexp((plus_i * kz) * real(d));
    return SMatrix{phase, complex_zero, complex_zero, phase};
}

template <bool tm>
SMatrix stack_coefficients(const Layer* layers, std::size_t count, double omega, double beta) {
    Complex k_left = normal_wave_number(layers[0].n, omega, beta);
    Complex k_right = normal_wave_number(layers[1].n, omega, beta);
    SMatrix s = interface<tm>(layers[0].n, layers[1].n, k_left, k_right);
    for (std::size_t j = 1; j + 1 < count; ++j) {
        const Complex k_next = normal_wave_number(layers[j + 1].n, omega, beta);
        s = star(s, propagation(k_right, layers[j].d));
        s = star(s, interface<tm>(layers[j].n, layers[j + 1].n, k_right, k_next));
        k_right = k_next;
    }
    return s;
}

}  // namespace

SMatrix ScatteringMatrix::matrix_interface(Polarization polarization, double n_left,
                                           double n_right, double omega, double beta) {
    return matrix_interface_kz(polarization, n_left, n_right,
                               normal_wave_number(n_left, omega, beta),
                               normal_wave_number(n_right, omega, beta));
}

SMatrix ScatteringMatrix::matrix_interface_kz(Polarization polarization, double n_left,
                                              double n_right, Complex k_left, Complex k_right) {
    return is_tm(polarization) ? interface<true>(n_left, n_right, k_left, k_right)
                               : interface<false>(n_left, n_right, k_left, k_right);
}

SMatrix star_product(const SMatrix& a, const SMatrix& b) { return star(a, b); }

SMatrix calculate_s_matrix(const std::vector<Layer>& layers, Polarization polarization,
                           double omega, double beta) {
    if (layers.size() < 2) {
        throw InternalFailure("calculate_s_matrix needs at least two layers, got " +
                              std::to_string(layers.size()) +
                              ": a stack of fewer layers has no interface");
    }
    return is_tm(polarization)
               ? stack_coefficients<true>(layers.data(), layers.size(), omega, beta)
               : stack_coefficients<false>(layers.data(), layers.size(), omega, beta);
}

}  // namespace ondulo
