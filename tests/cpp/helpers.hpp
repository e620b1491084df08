#pragma once
// Comparisons shared by the numerical tests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>

#include "complex.hpp"
#include "scattering_matrix.hpp"
#include "transfer_matrix.hpp"

namespace ondulo {

inline std::ostream& operator<<(std::ostream& out, Complex z) {
    return out << '(' << z.re << (std::signbit(z.im) ? " - " : " + ") << std::fabs(z.im) << "i)";
}

}  // namespace ondulo

namespace testing_support {

using ondulo::Complex;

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

inline ::testing::AssertionResult same_bits(const ondulo::Matrix2& a, const ondulo::Matrix2& b) {
    const Complex left[] = {a.m00, a.m01, a.m10, a.m11};
    const Complex right[] = {b.m00, b.m01, b.m10, b.m11};
    for (int k = 0; k < 4; ++k) {
        if (!same_bits(left[k], right[k])) {
            return ::testing::AssertionFailure()
                   << "element " << k << ": " << left[k] << " differs from " << right[k];
        }
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult same_bits(const ondulo::SMatrix& a, const ondulo::SMatrix& b) {
    const Complex left[] = {a.S12, a.S22, a.S11, a.S21};
    const Complex right[] = {b.S12, b.S22, b.S11, b.S21};
    for (int k = 0; k < 4; ++k) {
        if (!same_bits(left[k], right[k])) {
            return ::testing::AssertionFailure()
                   << "coefficient " << k << ": " << left[k] << " differs from " << right[k];
        }
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult near(Complex a, Complex b, double tolerance) {
    if (std::fabs(a.re - b.re) <= tolerance && std::fabs(a.im - b.im) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << a << " is not within " << tolerance << " of " << b;
}

}  // namespace testing_support
