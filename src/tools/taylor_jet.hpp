#pragma once
// Truncated Taylor series of order 3 in one variable t ("jets"): the value
// and the coefficients of t, t^2 and t^3 (the k-th derivative over k!). A
// function evaluated on jets gives its first three derivatives exactly, to
// rounding, without differencing: the arithmetic below is the product rule
// and the chain rule written on the coefficients. Jet has real
// coefficients, ComplexJet complex ones (the rules of complex.hpp).
#include <array>
#include <cmath>
#include <cstddef>

#include "complex.hpp"

namespace ondulo {

inline constexpr std::size_t jet_order = 3;

// A real number as a coefficient of either kind, and the square root of one.
template <class T>
T coefficient(double x);
template <>
inline double coefficient<double>(double x) { return x; }
template <>
inline Complex coefficient<Complex>(double x) { return from_real(x); }

inline double principal_sqrt(double x) { return std::sqrt(x); }
inline Complex principal_sqrt(Complex z) { return csqrt(z); }

template <class T>
struct BasicJet {
    std::array<T, jet_order + 1> c{};

    // A value that does not depend on t.
    static BasicJet constant(T value) {
        BasicJet jet;
        jet.c.fill(coefficient<T>(0.0));
        jet.c[0] = value;
        return jet;
    }
    // The variable itself about `value`: value + t.
    static BasicJet variable(T value) {
        BasicJet jet = constant(value);
        jet.c[1] = coefficient<T>(1.0);
        return jet;
    }
};

using Jet = BasicJet<double>;
using ComplexJet = BasicJet<Complex>;

template <class T>
BasicJet<T> operator+(const BasicJet<T>& a, const BasicJet<T>& b) {
    BasicJet<T> r;
    for (std::size_t k = 0; k <= jet_order; ++k) r.c[k] = a.c[k] + b.c[k];
    return r;
}

template <class T>
BasicJet<T> operator-(const BasicJet<T>& a, const BasicJet<T>& b) {
    BasicJet<T> r;
    for (std::size_t k = 0; k <= jet_order; ++k) r.c[k] = a.c[k] - b.c[k];
    return r;
}

template <class T>
BasicJet<T> operator-(const BasicJet<T>& a) {
    BasicJet<T> r;
    for (std::size_t k = 0; k <= jet_order; ++k) r.c[k] = -a.c[k];
    return r;
}

// A jet times a number that does not depend on t.
template <class T>
BasicJet<T> scaled(T s, const BasicJet<T>& a) {
    BasicJet<T> r;
    for (std::size_t k = 0; k <= jet_order; ++k) r.c[k] = s * a.c[k];
    return r;
}

inline Jet operator*(double s, const Jet& a) { return scaled(s, a); }
inline ComplexJet operator*(double s, const ComplexJet& a) { return scaled(from_real(s), a); }

// The Cauchy product, truncated after t^3.
template <class T>
BasicJet<T> operator*(const BasicJet<T>& a, const BasicJet<T>& b) {
    BasicJet<T> r;
    for (std::size_t k = 0; k <= jet_order; ++k) {
        T sum = coefficient<T>(0.0);
        for (std::size_t j = 0; j <= k; ++j) sum = sum + a.c[j] * b.c[k - j];
        r.c[k] = sum;
    }
    return r;
}

// 1/a, from a * r = 1 solved order by order; a.c[0] must not be 0.
template <class T>
BasicJet<T> reciprocal(const BasicJet<T>& a) {
    BasicJet<T> r;
    r.c[0] = coefficient<T>(1.0) / a.c[0];
    for (std::size_t k = 1; k <= jet_order; ++k) {
        T sum = coefficient<T>(0.0);
        for (std::size_t j = 1; j <= k; ++j) sum = sum + a.c[j] * r.c[k - j];
        r.c[k] = -sum / a.c[0];
    }
    return r;
}

template <class T>
BasicJet<T> operator/(const BasicJet<T>& a, const BasicJet<T>& b) {
    return a * reciprocal(b);
}

// The principal square root, from s * s = a solved order by order; a.c[0]
// must not be 0 (nor, for a real jet, negative).
template <class T>
BasicJet<T> sqrt(const BasicJet<T>& a) {
    BasicJet<T> s;
    s.c[0] = principal_sqrt(a.c[0]);
    const T twice = coefficient<T>(2.0) * s.c[0];
    for (std::size_t k = 1; k <= jet_order; ++k) {
        T sum = coefficient<T>(0.0);
        for (std::size_t j = 1; j < k; ++j) sum = sum + s.c[j] * s.c[k - j];
        s.c[k] = (a.c[k] - sum) / twice;
    }
    return s;
}

// f(inner) for a function f given by its value and first three derivatives
// at inner.c[0]: f + f' u + f''/2 u^2 + f'''/6 u^3 with u = inner - inner.c[0].
template <class T>
BasicJet<T> compose(const std::array<T, jet_order + 1>& derivatives, const BasicJet<T>& inner) {
    BasicJet<T> u = inner;
    u.c[0] = coefficient<T>(0.0);
    const BasicJet<T> u2 = u * u;
    const BasicJet<T> u3 = u2 * u;
    BasicJet<T> r = BasicJet<T>::constant(derivatives[0]);
    r = r + scaled(derivatives[1], u);
    r = r + scaled(derivatives[2] / coefficient<T>(2.0), u2);
    r = r + scaled(derivatives[3] / coefficient<T>(6.0), u3);
    return r;
}

}  // namespace ondulo
