#pragma once
// The characteristic function of the mode search, log10 |1/m11| of the
// stack's transfer matrix, evaluated for a block of propagation constants at
// once.
#include <cmath>
#include <cstddef>
#include <vector>

#include "complex.hpp"
#include "enums.hpp"
#include "layer.hpp"

namespace ondulo {

// The most samples one call of transfer_characteristics evaluates.
inline constexpr std::size_t characteristic_block = 32;

// log10 |1/m11|, with 1/m11 computed as (a/q, 0 - b/q) for m11 = a + ib and
// q = b*b + a*a, and the modulus by hypot. An exact zero gives NaN.
inline double characteristic_of_m11(Complex m11) {
    const double q = m11.im * m11.im + m11.re * m11.re;
    return std::log10(std::hypot(m11.re / q, 0.0 - m11.im / q));
}

// values[j] = characteristic_of_m11(calculate_t_matrix(layers, polarization,
// omega, betas[j]).m11) for j < count <= characteristic_block, with the same
// bits. InternalFailure for fewer than two layers.
void transfer_characteristics(const std::vector<Layer>& layers, Polarization polarization,
                              double omega, const double* betas, std::size_t count,
                              double* values);

}  // namespace ondulo
