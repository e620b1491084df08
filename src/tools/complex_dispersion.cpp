#include "complex_dispersion.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "errors.hpp"

namespace ondulo {
namespace {

constexpr double ln2 = 0.69314718056994530942;

double modulus(Complex z) { return std::hypot(z.re, z.im); }

bool finite(Complex z) { return std::isfinite(z.re) && std::isfinite(z.im); }

// One layer's matrix times e^{-|Im phi|}, phi = k*D with k^2 = square:
// [[c, s/p], [-p q s', c]] where c = cos(phi), s = D sin(phi)/phi and
// s' = s as well (k sin(phi) = q D sin(phi)/phi).
struct ScaledMatrix {
    Complex cosine;      // cos(phi) e^{-|b|}
    Complex sine_over;   // D sin(phi)/phi e^{-|b|}
    double exponent;     // |b|
};

ScaledMatrix layer_matrix(Complex q, double depth) {
    const Complex k = csqrt(q);
    const Complex phi = k * from_real(depth);
    const double b = std::fabs(phi.im);
    const double a = phi.re;
    double sa = 0.0;
    double ca = 1.0;
    if (a != 0.0) ::sincos(a, &sa, &ca);
    const double decay = std::exp(-2.0 * b);
    const double ch = 0.5 * (1.0 + decay);
    const double sh = std::copysign(-0.5 * std::expm1(-2.0 * b), phi.im);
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

}  // namespace

ComplexDispersion::ComplexDispersion(const std::vector<ComplexLayer>& layers, double omega,
                                     Polarization polarization)
    : omega_(omega), polarization_(polarization) {
    if (layers.size() < 2)
        throw RefusedInput("a stack needs at least two layers, the two outer media, not " +
                           std::to_string(layers.size()));
    if (!(std::isfinite(omega) && omega > 0.0))
        throw RefusedInput("omega must be positive and finite");
    const bool tm = is_tm(polarization);
    lossless_ = true;
    largest_modulus_ = 0.0;
    for (std::size_t j = 0; j < layers.size(); ++j) {
        const ComplexLayer& layer = layers[j];
        if (!finite(layer.n) || is_zero(layer.n))
            throw RefusedInput("layer " + std::to_string(j) +
                               ": the index must be finite and not zero");
        if (layer.n.im != 0.0) lossless_ = false;
        largest_modulus_ = std::max(largest_modulus_, modulus(layer.n));
        const bool outer = j == 0 || j + 1 == layers.size();
        if (outer) continue;
        if (!(std::isfinite(layer.d) && layer.d >= 0.0))
            throw RefusedInput("layer " + std::to_string(j) +
                               ": the thickness must be finite and not negative");
        if (layer.d == 0.0) continue;
        const Complex square = layer.n * layer.n;
        inner_.push_back(Inner{square, tm ? from_real(1.0) / square : from_real(1.0),
                               omega * layer.d});
    }
    first_index_ = layers.front().n;
    last_index_ = layers.back().n;
    first_square_ = first_index_ * first_index_;
    last_square_ = last_index_ * last_index_;
    first_weight_ = tm ? from_real(1.0) / first_square_ : from_real(1.0);
    last_weight_ = tm ? from_real(1.0) / last_square_ : from_real(1.0);
    equal_outer_ = first_square_.re == last_square_.re && first_square_.im == last_square_.im;
}

ScaledComplex ComplexDispersion::value(const SurfacePoint& point) const {
    Complex u = from_real(1.0);
    Complex v = first_weight_ * point.roots.first;
    double exponent = 0.0;
    for (const Inner& layer : inner_) {
        const Complex q = layer.square - point.neff_squared;
        const ScaledMatrix m = layer_matrix(q, layer.depth);
        const Complex next_u = m.cosine * u + m.sine_over / layer.weight * v;
        const Complex next_v = m.cosine * v - layer.weight * q * m.sine_over * u;
        u = next_u;
        v = next_v;
        exponent += m.exponent;
        const double largest =
            std::max(std::max(std::fabs(u.re), std::fabs(u.im)), std::max(std::fabs(v.re), std::fabs(v.im)));
        if (largest > 0.0 && std::isfinite(largest)) {
            int power = 0;
            std::frexp(largest, &power);
            const double factor = std::ldexp(1.0, -power);
            u = Complex{u.re * factor, u.im * factor};
            v = Complex{v.re * factor, v.im * factor};
            exponent += power * ln2;
        }
    }
    return ScaledComplex{last_weight_ * point.roots.last * u + v, exponent};
}

double ComplexDispersion::phase_travel(Complex neff_squared_a, Complex neff_squared_b) const {
    double travel = 0.0;
    for (const Inner& layer : inner_) {
        const Complex a = csqrt(layer.square - neff_squared_a);
        const Complex b = csqrt(layer.square - neff_squared_b);
        travel += layer.depth * std::min(modulus(b - a), modulus(b + a));
    }
    return travel;
}

SurfacePoint ComplexDispersion::at_variable(Complex w, int sign) const {
    if (equal_outer_) {
        const Complex last = sign >= 0 ? w : -w;
        return SurfacePoint{first_square_ + w * w, OuterRoots{w, last}};
    }
    const Complex t = delta() / (from_real(4.0) * w);
    const Complex first = w + t;
    return SurfacePoint{first_square_ + first * first, OuterRoots{first, t - w}};
}

Complex ComplexDispersion::variable_of(const OuterRoots& roots) const {
    if (equal_outer_) return roots.first;
    const Complex difference = roots.first - roots.last;
    return Complex{0.5 * difference.re, 0.5 * difference.im};
}

int ComplexDispersion::sign_of(const OuterRoots& roots) const {
    if (!equal_outer_) return 1;
    const double agreement = roots.first.re * roots.last.re + roots.first.im * roots.last.im;
    return agreement >= 0.0 ? 1 : -1;
}

}  // namespace ondulo
