#pragma once
// Comparisons and stacks shared by the numerical tests.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <utility>
#include <vector>

#include "complex.hpp"
#include "multilayer.hpp"
#include "scattering_matrix.hpp"
#include "transfer_matrix.hpp"

namespace ondulo {

inline std::ostream& operator<<(std::ostream& out, Complex z) {
    return out << '(' << z.re << (std::signbit(z.im) ? " - " : " + ") << std::fabs(z.im) << "i)";
}

inline void PrintTo(Polarization p, std::ostream* out) {
    *out << (p == Polarization::TE ? "TE" : "TM");
}

}  // namespace ondulo

namespace testing_support {

using ondulo::Complex;

inline constexpr ondulo::Polarization both_polarizations[] = {ondulo::Polarization::TE,
                                                              ondulo::Polarization::TM};

inline const char* name(ondulo::Polarization p) {
    return p == ondulo::Polarization::TE ? "TE" : "TM";
}

// Outer index 1.45, inner layers alternating 3.4 and 1.6, thickness 0.05 + 0.01*(i % 7).
inline std::vector<ondulo::Layer> layered_stack(int count) {
    std::vector<ondulo::Layer> layers;
    for (int i = 0; i < count; ++i) {
        const double n = (i == 0 || i == count - 1) ? 1.45 : (i % 2 ? 3.4 : 1.6);
        layers.push_back({n, 0.05 + 0.01 * (i % 7)});
    }
    return layers;
}

// A stack of the given layers, sampling step and back end.
inline ondulo::MultiLayer stack_of(std::vector<ondulo::Layer> layers, double step = 0.001,
                                   ondulo::BackEnd backend = ondulo::BackEnd::Transfer) {
    ondulo::MultiLayer stack;
    stack.layers = std::move(layers);
    stack.plot_step = step;
    stack.backend = backend;
    return stack;
}

// Same bits, signed zeros included; any NaN matches any NaN, since the
// payload of a NaN is not part of a result.
inline bool same_bits(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

inline ::testing::AssertionResult same_bits(Complex a, Complex b) {
    if (same_bits(a.re, b.re) && same_bits(a.im, b.im)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a << " differs from " << b;
}

inline ::testing::AssertionResult near(Complex a, Complex b, double tolerance) {
    if (std::fabs(a.re - b.re) <= tolerance && std::fabs(a.im - b.im) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << a << " is not within " << tolerance << " of " << b;
}

// The elements of a section of either matrix method, in their stored order.
inline std::array<Complex, 4> elements(const ondulo::Matrix2& m) {
    return {m.m00, m.m01, m.m10, m.m11};
}
inline std::array<Complex, 4> elements(const ondulo::SMatrix& s) {
    return {s.S12, s.S22, s.S11, s.S21};
}

template <class Section>
::testing::AssertionResult same_bits(const Section& a, const Section& b) {
    const auto left = elements(a);
    const auto right = elements(b);
    for (std::size_t k = 0; k < left.size(); ++k) {
        if (!same_bits(left[k], right[k])) {
            return ::testing::AssertionFailure()
                   << "element " << k << ": " << left[k] << " differs from " << right[k];
        }
    }
    return ::testing::AssertionSuccess();
}

template <class Section>
::testing::AssertionResult near(const Section& a, const Section& b, double tolerance) {
    const auto left = elements(a);
    const auto right = elements(b);
    for (std::size_t k = 0; k < left.size(); ++k) {
        if (!near(left[k], right[k], tolerance)) {
            return ::testing::AssertionFailure() << "element " << k << ": " << left[k]
                                                 << " is not within " << tolerance << " of "
                                                 << right[k];
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace testing_support
