#pragma once
// Complex arithmetic of the matrix methods. Every rule is written out operation
// by operation: std::complex scales its division and special-cases its square
// root and exponential differently, and the results here must not depend on the
// standard library.
#include <cmath>
#include <limits>

namespace ondulo {

struct Complex {
    double re;
    double im;
};

inline constexpr Complex complex_zero{0.0, 0.0};
inline constexpr Complex plus_i{0.0, 1.0};
inline constexpr Complex minus_i{0.0, -1.0};

// A real value takes part in complex arithmetic with imaginary part zero.
constexpr Complex from_real(double x) { return Complex{x, 0.0}; }

constexpr Complex conj(Complex z) { return Complex{z.re, -z.im}; }
constexpr Complex operator-(Complex z) { return Complex{-z.re, -z.im}; }

constexpr Complex operator+(Complex a, Complex b) { return Complex{a.re + b.re, a.im + b.im}; }
constexpr Complex operator-(Complex a, Complex b) { return Complex{a.re - b.re, a.im - b.im}; }

// No shortcut for zero parts: a product with an infinite part may give NaN.
constexpr Complex operator*(Complex a, Complex b) {
    return Complex{a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

// No scaling and no special case: dividing by 0 + 0i gives NaN parts.
inline Complex operator/(Complex a, Complex b) {
    const double norm = b.re * b.re + b.im * b.im;
    return Complex{(a.re * b.re + a.im * b.im) / norm, (a.im * b.re - a.re * b.im) / norm};
}

inline bool is_zero(Complex z) { return z.re == 0.0 && z.im == 0.0; }

// Principal square root.
inline Complex csqrt(Complex z) {
    const double x = z.re;
    const double y = z.im;
    if (y == 0.0) {
        if (!std::signbit(x)) return Complex{std::sqrt(x), y};
        return Complex{0.0, std::copysign(std::sqrt(-x), y)};
    }
    if (x == 0.0) {
        const double h = std::sqrt(std::fabs(y) * 0.5);
        return Complex{h, std::copysign(h, y)};
    }
    const double r = std::hypot(x, y);
    const double theta = std::atan2(y, x);
    const double root = std::sqrt(r);
    return Complex{root * std::cos(theta * 0.5), root * std::sin(theta * 0.5)};
}

// e^x * (cos y, sin y) from one joint sine-cosine evaluation. The calls whose
// results IEEE 754 fixes are left out, which gives the same bits: exp(+-0) is
// exactly 1, and sincos(+-0) is (+-0, 1).
inline Complex cexp_general(double x, double y) {
    double s = y;
    double c = 1.0;
    if (y != 0.0) ::sincos(y, &s, &c);
    const double e = x == 0.0 ? 1.0 : std::exp(x);
    return Complex{e * c, e * s};
}

inline Complex cexp(Complex z) {
    const double x = z.re;
    const double y = z.im;
    if (std::isinf(x)) {
        if (x < 0.0) {
            if (!std::isfinite(y)) return Complex{0.0, 0.0};
        } else if (!(std::isfinite(y) && y != 0.0)) {
            return Complex{x, std::isinf(y) ? std::numeric_limits<double>::quiet_NaN() : y};
        }
    } else if (std::isnan(x) && y == 0.0) {
        return z;
    }
    return cexp_general(x, y);
}

// cexp(f) and cexp(g) for the exponents of a wave and its counter-wave. When
// both are purely imaginary and opposite, f = i*phi and g = -i*phi, the two
// are e^{+-i*phi}, and one sine-cosine of phi serves both: the C library's
// sin is odd and cos even, bit for bit. A zero phase gives (1, +-0), with the
// sign of each exponent's zero, as cexp does.
struct ExponentialPair {
    Complex forward;
    Complex backward;
};

inline ExponentialPair cexp_pair(Complex f, Complex g) {
    if (f.re == 0.0 && g.re == 0.0 && g.im == -f.im) {
        if (f.im == 0.0) return ExponentialPair{Complex{1.0, f.im}, Complex{1.0, g.im}};
        double sine;
        double cosine;
        ::sincos(f.im, &sine, &cosine);
        return ExponentialPair{Complex{cosine, sine}, Complex{cosine, -sine}};
    }
    return ExponentialPair{cexp(f), cexp(g)};
}

// kz = sqrt((n*omega)^2 - beta^2): real and positive where beta < n*omega,
// +i*sqrt(beta^2 - (n*omega)^2) where beta > n*omega.
inline Complex normal_wave_number(double n, double omega, double beta) {
    const Complex k = from_real(n) * from_real(omega);
    const Complex b = from_real(beta);
    return csqrt(k * k - b * b);
}

}  // namespace ondulo
