#include "characteristic.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "complex.hpp"
#include "matrix_method.hpp"
#include "transfer_matrix.hpp"

namespace ondulo {

namespace {

constexpr std::size_t block = characteristic_block;

// One complex number per sample of the block, real and imaginary parts apart
// so that the loops over the samples use the processor's vector operations.
// The operations stay those of complex.hpp, one by one.
struct Lanes {
    alignas(16) double re[block];
    alignas(16) double im[block];

    Complex operator[](std::size_t b) const { return Complex{re[b], im[b]}; }
    void set(std::size_t b, Complex z) {
        re[b] = z.re;
        im[b] = z.im;
    }
};

// Square roots of a block of doubles. IEEE 754 rounds the square root
// correctly, so the vector instruction gives the bits of std::sqrt; the
// compiler does not use it by itself, since std::sqrt may set errno.
void square_roots(const double* in, double* out, std::size_t count) {
    std::size_t b = 0;
#if defined(__SSE2__)
    for (; b + 2 <= count; b += 2) _mm_store_pd(out + b, _mm_sqrt_pd(_mm_load_pd(in + b)));
#endif
    for (; b < count; ++b) out[b] = std::sqrt(in[b]);
}

// kz = normal_wave_number(n, omega, beta) for every beta of the block. The
// radicand z = (n*omega)^2 - beta^2 has imaginary part +-0 for finite
// arguments, where the principal square root is (sqrt(x), y) for x >= 0 and
// (0, +-sqrt(-x)) with the sign of y for x < 0; the other lanes take csqrt.
void normal_wave_numbers(double n, double omega, const double* betas, std::size_t count,
                         Lanes& kz) {
    const Complex k = from_real(n) * from_real(omega);
    const Complex k_squared = k * k;
    alignas(16) double x[block];
    alignas(16) double y[block];
    alignas(16) double magnitude[block];
    alignas(16) double root[block];
    for (std::size_t b = 0; b < count; ++b) {
        const Complex beta = from_real(betas[b]);
        const Complex z = k_squared - beta * beta;
        x[b] = z.re;
        y[b] = z.im;
        magnitude[b] = std::fabs(z.re);
    }
    square_roots(magnitude, root, count);
    for (std::size_t b = 0; b < count; ++b) {
        const bool evanescent = x[b] < 0.0;
        kz.re[b] = evanescent ? 0.0 : root[b];
        kz.im[b] = evanescent ? std::copysign(root[b], y[b]) : y[b];
    }
    int irregular = 0;
    for (std::size_t b = 0; b < count; ++b) irregular |= !(y[b] == 0.0 && x[b] == x[b]);
    if (irregular == 0) return;
    for (std::size_t b = 0; b < count; ++b) {
        if (!(y[b] == 0.0 && x[b] == x[b])) kz.set(b, csqrt(Complex{x[b], y[b]}));
    }
}

// Through inner layer j: the row (m10, m11) of the running product times
// diag(e^{+i*kz*d}, e^{-i*kz*d}).
void propagate(const Lanes& kz, double d, std::size_t count, Lanes& m10, Lanes& m11) {
    const Complex thickness = from_real(d);
    Lanes forward;   // i*kz*d
    Lanes backward;  // -i*kz*d
    for (std::size_t b = 0; b < count; ++b) {
        forward.set(b, (plus_i * kz[b]) * thickness);
        backward.set(b, (minus_i * kz[b]) * thickness);
    }
    Lanes grow;   // e^{+i*kz*d}
    Lanes decay;  // e^{-i*kz*d}
    for (std::size_t b = 0; b < count; ++b) {
        const ExponentialPair e = cexp_pair(forward[b], backward[b]);
        grow.set(b, e.forward);
        decay.set(b, e.backward);
    }
    for (std::size_t b = 0; b < count; ++b) {
        m10.set(b, m10[b] * grow[b]);
        m11.set(b, m11[b] * decay[b]);
    }
}

// Across the interface of layers j and j+1: the row times the interface
// matrix [[diagonal, off], [off, diagonal]].
template <bool tm>
void cross(double n_left, double n_right, const Lanes& k_left, const Lanes& k_right,
           std::size_t count, Lanes& m10, Lanes& m11) {
    for (std::size_t b = 0; b < count; ++b) {
        const InterfaceElements e = transfer_interface<tm>(n_left, n_right, k_left[b], k_right[b]);
        const Complex left = m10[b];
        const Complex right = m11[b];
        m10.set(b, left * e.diagonal + right * e.off);
        m11.set(b, left * e.off + right * e.diagonal);
    }
}

// The characteristic reads m11 only, and the second row of a product is the
// second row of its left factor times the right factor, so the product over
// the stack carries that row alone: (m10, m11) of the first interface, then
// for every inner layer its propagation and the interface that follows it.
// Of the propagation matrix's zero elements nothing is multiplied out: where
// the row is finite they only add zeros, whose signs log10|1/m11| does not
// see; a row that has gone infinite or NaN stays so, here and in the full
// product, and gives NaN.
template <bool tm>
void characteristics(const Layer* layers, std::size_t count_layers, double omega,
                     const double* betas, std::size_t count, double* values) {
    Lanes k_left;
    Lanes k_right;
    Lanes m10;
    Lanes m11;
    normal_wave_numbers(layers[0].n, omega, betas, count, k_left);
    normal_wave_numbers(layers[1].n, omega, betas, count, k_right);
    for (std::size_t b = 0; b < count; ++b) {
        const InterfaceElements e =
            transfer_interface<tm>(layers[0].n, layers[1].n, k_left[b], k_right[b]);
        m10.set(b, e.off);
        m11.set(b, e.diagonal);
    }
    for (std::size_t j = 1; j + 1 < count_layers; ++j) {
        k_left = k_right;
        normal_wave_numbers(layers[j + 1].n, omega, betas, count, k_right);
        propagate(k_left, layers[j].d, count, m10, m11);
        cross<tm>(layers[j].n, layers[j + 1].n, k_left, k_right, count, m10, m11);
    }
    // characteristic_of_m11, its divisions over the block first.
    alignas(16) double re[block];
    alignas(16) double im[block];
    for (std::size_t b = 0; b < count; ++b) {
        const double q = m11.im[b] * m11.im[b] + m11.re[b] * m11.re[b];
        re[b] = m11.re[b] / q;
        im[b] = 0.0 - m11.im[b] / q;
    }
    for (std::size_t b = 0; b < count; ++b) values[b] = std::log10(std::hypot(re[b], im[b]));
}

}  // namespace

void transfer_characteristics(const std::vector<Layer>& layers, Polarization polarization,
                              double omega, const double* betas, std::size_t count,
                              double* values) {
    require_two_layers(layers.size(), "transfer_characteristics");
    if (count > block) {
        throw InternalFailure("transfer_characteristics evaluates at most " +
                              std::to_string(block) + " samples at once, got " +
                              std::to_string(count));
    }
    for_polarization(polarization, [&](auto tm) {
        characteristics<decltype(tm)::value>(layers.data(), layers.size(), omega, betas, count,
                                             values);
    });
}

}  // namespace ondulo
