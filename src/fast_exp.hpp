#pragma once
// The complex exponential of complex.hpp for the hot loops, with the two
// library calls whose results are fixed by IEEE 754 left out: exp(±0) is
// exactly 1, and sin(±0) = ±0, cos(±0) = 1 exactly. Every other value takes
// the same operations as cexp, so the results are the same bits.
#include <cmath>
#include <limits>

#include "complex.hpp"

namespace ondulo {

inline Complex cexp_general_fast(double x, double y) {
    double s = y;
    double c = 1.0;
    if (y != 0.0) ::sincos(y, &s, &c);
    const double e = x == 0.0 ? 1.0 : std::exp(x);
    return Complex{e * c, e * s};
}

inline Complex cexp_fast(Complex z) {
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
    return cexp_general_fast(x, y);
}

}  // namespace ondulo
