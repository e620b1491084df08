#include "scaled_layer_matrix.hpp"

#include <cmath>

namespace ondulo {
namespace {

double modulus(Complex z) { return std::hypot(z.re, z.im); }

}  // namespace

ScaledMatrix scaled_layer_matrix(Complex k, double depth) {
    const Complex phi = k * from_real(depth);
    const double b = std::fabs(phi.im);
    const double a = phi.re;
    double sa = 0.0;
    double ca = 1.0;
    if (a != 0.0) ::sincos(a, &sa, &ca);
    const double shortfall = std::expm1(-2.0 * b);  // e^{-2b} - 1
    const double ch = 0.5 * (2.0 + shortfall);
    const double sh = std::copysign(-0.5 * shortfall, phi.im);
    const Complex cosine{ca * ch, -sa * sh};
    Complex sinc;
    if (modulus(phi) < 0.125) {
        // sin(phi)/phi by its series, to phi^8: the error is below 1e-17.
        const Complex p2 = phi * phi;
        Complex sum = from_real(1.0 / 362880.0);
        sum = from_real(-1.0 / 5040.0) + p2 * sum;
        sum = from_real(1.0 / 120.0) + p2 * sum;
        sum = from_real(-1.0 / 6.0) + p2 * sum;
        sum = from_real(1.0) + p2 * sum;
        const double scale = std::exp(-b);
        sinc = Complex{sum.re * scale, sum.im * scale};
    } else {
        sinc = Complex{sa * ch, ca * sh} / phi;
    }
    return ScaledMatrix{cosine, sinc * from_real(depth), b};
}

}  // namespace ondulo
