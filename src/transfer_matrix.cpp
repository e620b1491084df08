#include "transfer_matrix.hpp"

#include <cstddef>

#include "complex.hpp"
#include "matrix_method.hpp"

namespace ondulo {

namespace {

// The pieces of the transfer-matrix method. Small values go by value, so that
// the stack loop keeps everything in registers.
struct Transfer {
    using Section = Matrix2;

    static Matrix2 join(Matrix2 x, Matrix2 y) {
        return Matrix2{x.m00 * y.m00 + x.m01 * y.m10, x.m00 * y.m01 + x.m01 * y.m11,
                       x.m10 * y.m00 + x.m11 * y.m10, x.m10 * y.m01 + x.m11 * y.m11};
    }

    // diag(e^{+i*kz*d}, e^{-i*kz*d}); the off-diagonal elements are exact zeros.
    static Matrix2 propagation(Complex kz, double d) {
        const Complex thickness = from_real(d);
        return Matrix2{cexp((plus_i * kz) * thickness), complex_zero, complex_zero,
                       cexp((minus_i * kz) * thickness)};
    }

    template <bool tm>
    static Matrix2 interface(double n_left, double n_right, Complex k_left, Complex k_right) {
        const InterfaceElements e = transfer_interface<tm>(n_left, n_right, k_left, k_right);
        return Matrix2{e.diagonal, e.off, e.off, e.diagonal};
    }
};

inline AmplitudePair apply(Matrix2 m, AmplitudePair v) {
    return AmplitudePair{m.m00 * v.a + m.m01 * v.b, m.m10 * v.a + m.m11 * v.b};
}

template <bool tm>
std::vector<AmplitudePair> carry_amplitudes(const Layer* layers, std::size_t count,
                                            double omega, double beta, Complex a0, Complex b0) {
    std::vector<AmplitudePair> out;
    out.reserve(count);
    out.push_back(AmplitudePair{a0, b0});
    walk_interfaces(
        layers, count, omega, beta,
        [&](Complex k_first, Complex k_second) {
            const Matrix2 first =
                Transfer::interface<tm>(layers[0].n, layers[1].n, k_first, k_second);
            out.push_back(apply(first, out[0]));
        },
        [&](std::size_t j, Complex k_layer, Complex k_next) {
            // From the left edge of layer j to its right edge, then into layer j+1.
            const AmplitudePair w = apply(Transfer::propagation(k_layer, layers[j].d), out.back());
            const Matrix2 next =
                Transfer::interface<tm>(layers[j].n, layers[j + 1].n, k_layer, k_next);
            out.push_back(apply(next, w));
        });
    return out;
}

}  // namespace

Matrix2 operator*(const Matrix2& x, const Matrix2& y) { return Transfer::join(x, y); }

AmplitudePair operator*(const Matrix2& m, const AmplitudePair& v) { return apply(m, v); }

Matrix2 TransferMatrix::matrix_propagation(double n, double d, double omega, double beta) {
    return Transfer::propagation(normal_wave_number(n, omega, beta), d);
}

Matrix2 TransferMatrix::matrix_propagation_kz(Complex kz, double d) {
    return Transfer::propagation(kz, d);
}

Matrix2 TransferMatrix::matrix_interface(Polarization polarization, double n_left,
                                         double n_right, double omega, double beta) {
    return interface_from_indices<Transfer>(polarization, n_left, n_right, omega, beta);
}

Matrix2 TransferMatrix::matrix_interface_kz(Polarization polarization, double n_left,
                                            double n_right, Complex k_left, Complex k_right) {
    return interface_from_wave_numbers<Transfer>(polarization, n_left, n_right, k_left, k_right);
}

Matrix2 calculate_t_matrix(const std::vector<Layer>& layers, Polarization polarization,
                           double omega, double beta) {
    return join_stack<Transfer>(layers, polarization, omega, beta, "calculate_t_matrix");
}

std::vector<AmplitudePair> get_propagation_coefficients_transfer(
    const std::vector<Layer>& layers, Polarization polarization, double omega, double beta,
    Complex a0, Complex b0) {
    require_two_layers(layers.size(), "get_propagation_coefficients_transfer");
    return for_polarization(polarization, [&](auto tm) {
        return carry_amplitudes<decltype(tm)::value>(layers.data(), layers.size(), omega, beta,
                                                     a0, b0);
    });
}

}  // namespace ondulo
