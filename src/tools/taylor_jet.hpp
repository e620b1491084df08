#pragma once
// Truncated Taylor series of order 3 in one variable t ("jets"): the value
// and the coefficients of t, t^2 and t^3 (the k-th derivative over k!). A
// function evaluated on jets gives its first three derivatives exactly, to
// rounding, without differencing: the arithmetic below is the product rule
// and the chain rule written on the coefficients.
#include <array>
#include <cmath>
#include <cstddef>

namespace ondulo {

inline constexpr std::size_t jet_order = 3;

struct Jet {
    std::array<double, jet_order + 1> c{};

    // A value that does not depend on t.
    static Jet constant(double value) {
        Jet jet;
        jet.c[0] = value;
        return jet;
    }
    // The variable itself about `value`: value + t.
    static Jet variable(double value) {
        Jet jet;
        jet.c[0] = value;
        jet.c[1] = 1.0;
        return jet;
    }
};

inline Jet operator+(const Jet& a, const Jet& b) {
    Jet r;
    for (std::size_t k = 0; k <= jet_order; ++k) r.c[k] = a.c[k] + b.c[k];
    return r;
}

inline Jet operator-(const Jet& a, const Jet& b) {
    Jet r;
    for (std::size_t k = 0; k <= jet_order; ++k) r.c[k] = a.c[k] - b.c[k];
    return r;
}

inline Jet operator-(const Jet& a) {
    Jet r;
    for (std::size_t k = 0; k <= jet_order; ++k) r.c[k] = -a.c[k];
    return r;
}

inline Jet operator*(double s, const Jet& a) {
    Jet r;
    for (std::size_t k = 0; k <= jet_order; ++k) r.c[k] = s * a.c[k];
    return r;
}

// The Cauchy product, truncated after t^3.
inline Jet operator*(const Jet& a, const Jet& b) {
    Jet r;
    for (std::size_t k = 0; k <= jet_order; ++k) {
        double sum = 0.0;
        for (std::size_t j = 0; j <= k; ++j) sum = sum + a.c[j] * b.c[k - j];
        r.c[k] = sum;
    }
    return r;
}

// 1/a, from a * r = 1 solved order by order; a.c[0] must not be 0.
inline Jet reciprocal(const Jet& a) {
    Jet r;
    r.c[0] = 1.0 / a.c[0];
    for (std::size_t k = 1; k <= jet_order; ++k) {
        double sum = 0.0;
        for (std::size_t j = 1; j <= k; ++j) sum = sum + a.c[j] * r.c[k - j];
        r.c[k] = -sum / a.c[0];
    }
    return r;
}

inline Jet operator/(const Jet& a, const Jet& b) { return a * reciprocal(b); }

// The positive square root, from s * s = a solved order by order; a.c[0] > 0.
inline Jet sqrt(const Jet& a) {
    Jet s;
    s.c[0] = std::sqrt(a.c[0]);
    for (std::size_t k = 1; k <= jet_order; ++k) {
        double sum = 0.0;
        for (std::size_t j = 1; j < k; ++j) sum = sum + s.c[j] * s.c[k - j];
        s.c[k] = (a.c[k] - sum) / (2.0 * s.c[0]);
    }
    return s;
}

// f(inner) for a function f given by its value and first three derivatives
// at inner.c[0]: f + f' u + f''/2 u^2 + f'''/6 u^3 with u = inner - inner.c[0].
inline Jet compose(const std::array<double, jet_order + 1>& derivatives, const Jet& inner) {
    Jet u = inner;
    u.c[0] = 0.0;
    const Jet u2 = u * u;
    const Jet u3 = u2 * u;
    Jet r = Jet::constant(derivatives[0]);
    r = r + derivatives[1] * u;
    r = r + (derivatives[2] / 2.0) * u2;
    r = r + (derivatives[3] / 6.0) * u3;
    return r;
}

}  // namespace ondulo
