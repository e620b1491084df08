#pragma once
// The characteristic function of the mode search, log10 |1/m11| of the
// stack's transfer matrix, evaluated for a block of propagation constants at
// once.
#include <cmath>
#include <cstddef>
#include <cstdint>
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

// The characteristic of one stack at one omega and polarization, prepared for
// many blocks of samples. Most stacks repeat a few layers many times (Bragg
// mirrors, superlattices), and at a given beta the normal wave number of a
// layer depends on its index alone, its propagation factors on its index and
// thickness, an interface's elements on the indices of its two sides. So the
// stack's distinct indices, distinct inner layers and distinct interfaces
// are found once, here, and each is evaluated once per sample: equal inputs
// give equal bits, and the values are those of the layer-by-layer product.
class TransferCharacteristic {
public:
    // A stack of fewer than two layers is accepted here and refused by
    // evaluate, so that a search with nothing to scan does not fail.
    TransferCharacteristic(const std::vector<Layer>& layers, Polarization polarization,
                           double omega);
    ~TransferCharacteristic();
    TransferCharacteristic(const TransferCharacteristic&) = delete;
    TransferCharacteristic& operator=(const TransferCharacteristic&) = delete;

    // values[j] = characteristic_of_m11(calculate_t_matrix(layers,
    // polarization, omega, betas[j]).m11) for j < count <= characteristic_block,
    // with the same bits. InternalFailure for fewer than two layers.
    void evaluate(const double* betas, std::size_t count, double* values);

    // What one sample computes: normal wave numbers (one square root each),
    // propagation factors (one sine-cosine or two exponentials each) and
    // interface elements (two complex divisions each).
    struct Work {
        std::size_t wave_numbers;
        std::size_t propagations;
        std::size_t interfaces;
    };
    Work work() const { return work_; }

    // One step of the evaluation of a block; how they are ordered and where
    // their results live is decided once, in the constructor.
    struct Step;
    struct Slot;

private:
    std::size_t layer_count_;
    Polarization polarization_;
    double omega_;
    Work work_;
    std::vector<Step> steps_;
    std::vector<Slot> slots_;
};

// TransferCharacteristic(layers, polarization, omega).evaluate(betas, count,
// values).
void transfer_characteristics(const std::vector<Layer>& layers, Polarization polarization,
                              double omega, const double* betas, std::size_t count,
                              double* values);

}  // namespace ondulo
