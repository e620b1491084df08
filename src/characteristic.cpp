#include "characteristic.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <string>
#include <utility>

#include "complex.hpp"
#include "distinct.hpp"
#include "matrix_method.hpp"
#include "transfer_matrix.hpp"

namespace ondulo {

namespace {

constexpr std::size_t block = characteristic_block;

// One complex number per sample of the block, real and imaginary parts apart
// so that the loops over the samples use the processor's vector operations.
// The operations stay those of complex.hpp, one by one.
struct Lanes {
    alignas(16) double re[block];
    alignas(16) double im[block];

    Complex operator[](std::size_t b) const { return Complex{re[b], im[b]}; }
    void set(std::size_t b, Complex z) {
        re[b] = z.re;
        im[b] = z.im;
    }
};

// Square roots of a block of doubles. IEEE 754 rounds the square root
// correctly, so the vector instruction gives the bits of std::sqrt; the
// compiler does not use it by itself, since std::sqrt may set errno.
void square_roots(const double* in, double* out, std::size_t count) {
    std::size_t b = 0;
#if defined(__SSE2__)
    for (; b + 2 <= count; b += 2) _mm_store_pd(out + b, _mm_sqrt_pd(_mm_load_pd(in + b)));
#endif
    for (; b < count; ++b) out[b] = std::sqrt(in[b]);
}

// kz = normal_wave_number(n, omega, beta) for every beta of the block. The
// radicand z = (n*omega)^2 - beta^2 has imaginary part +-0 for finite
// arguments, where the principal square root is (sqrt(x), y) for x >= 0 and
// (0, +-sqrt(-x)) with the sign of y for x < 0; the other lanes take csqrt.
void normal_wave_numbers(double n, double omega, const double* betas, std::size_t count,
                         Lanes& kz) {
    const Complex k = from_real(n) * from_real(omega);
    const Complex k_squared = k * k;
    alignas(16) double x[block];
    alignas(16) double y[block];
    alignas(16) double magnitude[block];
    alignas(16) double root[block];
    for (std::size_t b = 0; b < count; ++b) {
        const Complex beta = from_real(betas[b]);
        const Complex z = k_squared - beta * beta;
        x[b] = z.re;
        y[b] = z.im;
        magnitude[b] = std::fabs(z.re);
    }
    square_roots(magnitude, root, count);
    for (std::size_t b = 0; b < count; ++b) {
        const bool evanescent = x[b] < 0.0;
        kz.re[b] = evanescent ? 0.0 : root[b];
        kz.im[b] = evanescent ? std::copysign(root[b], y[b]) : y[b];
    }
    int irregular = 0;
    for (std::size_t b = 0; b < count; ++b) irregular |= !(y[b] == 0.0 && x[b] == x[b]);
    if (irregular == 0) return;
    for (std::size_t b = 0; b < count; ++b) {
        if (!(y[b] == 0.0 && x[b] == x[b])) kz.set(b, csqrt(Complex{x[b], y[b]}));
    }
}

// The diagonal of the propagation matrix of a layer of thickness d,
// e^{+i*kz*d} (grow) and e^{-i*kz*d} (decay), for every beta of the block.
void propagation_factors(const Lanes& kz, double d, std::size_t count, Lanes& grow,
                         Lanes& decay) {
    const Complex thickness = from_real(d);
    Lanes forward;   // i*kz*d
    Lanes backward;  // -i*kz*d
    for (std::size_t b = 0; b < count; ++b) {
        forward.set(b, (plus_i * kz[b]) * thickness);
        backward.set(b, (minus_i * kz[b]) * thickness);
    }
    for (std::size_t b = 0; b < count; ++b) {
        const ExponentialPair e = cexp_pair(forward[b], backward[b]);
        grow.set(b, e.forward);
        decay.set(b, e.backward);
    }
}

// The interface matrix [[diagonal, off], [off, diagonal]] of the layers of
// indices n_left and n_right, for every beta of the block.
template <bool tm>
void interface_elements(double n_left, double n_right, const Lanes& k_left, const Lanes& k_right,
                        std::size_t count, Lanes& diagonal, Lanes& off) {
    for (std::size_t b = 0; b < count; ++b) {
        const InterfaceElements e = transfer_interface<tm>(n_left, n_right, k_left[b], k_right[b]);
        diagonal.set(b, e.diagonal);
        off.set(b, e.off);
    }
}

// Through an inner layer and across the interface that follows it: the row
// (m10, m11) times diag(grow, decay), then times the interface matrix.
void propagate_and_cross(const Lanes& grow, const Lanes& decay, const Lanes& diagonal,
                         const Lanes& off, std::size_t count, Lanes& m10, Lanes& m11) {
    for (std::size_t b = 0; b < count; ++b) {
        const Complex left = m10[b] * grow[b];
        const Complex right = m11[b] * decay[b];
        m10.set(b, left * diagonal[b] + right * off[b]);
        m11.set(b, left * off[b] + right * diagonal[b]);
    }
}

// The same with the interface elements computed on the way, for an interface
// that occurs once in the stack.
template <bool tm>
void propagate_and_cross(const Lanes& grow, const Lanes& decay, double n_left, double n_right,
                         const Lanes& k_left, const Lanes& k_right, std::size_t count, Lanes& m10,
                         Lanes& m11) {
    for (std::size_t b = 0; b < count; ++b) {
        const InterfaceElements e = transfer_interface<tm>(n_left, n_right, k_left[b], k_right[b]);
        const Complex left = m10[b] * grow[b];
        const Complex right = m11[b] * decay[b];
        m10.set(b, left * e.diagonal + right * e.off);
        m11.set(b, left * e.off + right * e.diagonal);
    }
}

}  // namespace

// Where a step's result lives: a normal wave number in `first`; the
// propagation factors grow in `first`, decay in `second`; the interface
// elements diagonal in `first`, off in `second`.
struct TransferCharacteristic::Slot {
    Lanes first;
    Lanes second;
};

// The steps of one block, in order:
//   wave         the normal wave numbers of index x into slot `result`;
//   propagation  the factors of the layer of thickness x whose wave numbers
//                are in slot `wave_left`, into slot `result`;
//   interface    the elements of the interface of indices x | y, wave
//                numbers in `wave_left` | `wave_right`, into slot `result`;
//   first_row    the row (m10, m11) of the first interface: (off, diagonal);
//   row          the row through an inner layer (factors in slot
//                `propagation`) and across the interface after it.
// The rows take their interface from slot `interface`, or, where it is
// `computed_in_place`, compute it from x, y, `wave_left` and `wave_right`.
struct TransferCharacteristic::Step {
    enum class Action : std::uint8_t { wave, propagation, interface, first_row, row };
    static constexpr std::uint32_t computed_in_place = 0xFFFFFFFFu;

    Action action;
    std::uint32_t result;
    std::uint32_t wave_left;
    std::uint32_t wave_right;
    std::uint32_t propagation;
    std::uint32_t interface;
    double x;
    double y;
};

namespace {

using Step = TransferCharacteristic::Step;
using Action = Step::Action;
constexpr std::uint32_t none = Step::computed_in_place;

// The steps of a stack of at least two layers, their inputs and results
// numbered as values (wave numbers, then propagations, then interfaces)
// rather than slots. Every value is computed where it is first needed; an
// interface that occurs once is computed inside its row instead.
struct Program {
    std::vector<Step> steps;
    std::uint32_t values = 0;
    TransferCharacteristic::Work work{0, 0, 0};
};

Program program_of(const std::vector<Layer>& layers) {
    const std::size_t count = layers.size();
    std::vector<DistinctKey> keys(count);
    for (std::size_t j = 0; j < count; ++j) keys[j] = DistinctKey{bits_of(layers[j].n), 0};
    std::vector<std::uint32_t> index_of;
    const std::uint32_t indices = number_distinct(keys, index_of);

    keys.resize(count - 2);
    for (std::size_t j = 1; j + 1 < count; ++j) {
        keys[j - 1] = DistinctKey{index_of[j], bits_of(layers[j].d)};
    }
    std::vector<std::uint32_t> slab_of;  // of inner layer j at j - 1
    const std::uint32_t slabs = number_distinct(keys, slab_of);

    keys.resize(count - 1);
    for (std::size_t j = 0; j + 1 < count; ++j) {
        keys[j] = DistinctKey{index_of[j], index_of[j + 1]};
    }
    std::vector<std::uint32_t> interface_of;  // of the interface of layers j and j+1 at j
    const std::uint32_t interfaces = number_distinct(keys, interface_of);
    std::vector<std::uint32_t> occurrences(interfaces, 0);
    for (const std::uint32_t q : interface_of) ++occurrences[q];

    // Value numbers: wave number of index i, propagation of slab p, interface q.
    const std::uint32_t first_propagation = indices;
    const std::uint32_t first_interface = indices + slabs;
    Program program;
    program.values = indices + slabs + interfaces;
    std::vector<bool> computed(program.values, false);

    const auto need_wave = [&](std::size_t j) {
        const std::uint32_t value = index_of[j];
        if (computed[value]) return value;
        computed[value] = true;
        program.steps.push_back(Step{Action::wave, value, none, none, none, none, layers[j].n, 0.0});
        ++program.work.wave_numbers;
        return value;
    };
    // The interface of layers j and j+1; none where its row computes it.
    const auto need_interface = [&](std::size_t j) {
        const std::uint32_t q = interface_of[j];
        const std::uint32_t value = first_interface + q;
        if (computed[value]) return value;
        const std::uint32_t left = need_wave(j);
        const std::uint32_t right = need_wave(j + 1);
        ++program.work.interfaces;
        if (occurrences[q] == 1) return none;
        computed[value] = true;
        program.steps.push_back(Step{Action::interface, value, left, right, none, none,
                                     layers[j].n, layers[j + 1].n});
        return value;
    };
    const auto need_propagation = [&](std::size_t j) {
        const std::uint32_t value = first_propagation + slab_of[j - 1];
        if (computed[value]) return value;
        const std::uint32_t wave = need_wave(j);
        computed[value] = true;
        program.steps.push_back(
            Step{Action::propagation, value, wave, none, none, none, layers[j].d, 0.0});
        ++program.work.propagations;
        return value;
    };
    const auto row = [&](Action action, std::uint32_t propagation, std::size_t j) {
        const std::uint32_t interface = need_interface(j);
        const bool in_place = interface == none;
        program.steps.push_back(Step{action, none, in_place ? index_of[j] : none,
                                     in_place ? index_of[j + 1] : none, propagation, interface,
                                     layers[j].n, layers[j + 1].n});
    };
    row(Action::first_row, none, 0);
    for (std::size_t j = 1; j + 1 < count; ++j) row(Action::row, need_propagation(j), j);
    return program;
}

// Replaces the value numbers of the steps by slot numbers: a value takes a
// free slot when it is computed and gives it back after the last step that
// reads it, so that values used once share a few slots that stay in the
// cache, and only values used again further on keep theirs. Returns the
// number of slots.
std::uint32_t assign_slots(std::vector<Step>& steps, std::uint32_t values) {
    constexpr std::size_t no_step = static_cast<std::size_t>(-1);
    std::vector<std::size_t> last_read(values, no_step);
    const auto inputs = [](const Step& step) {
        return std::array<std::uint32_t, 4>{step.wave_left, step.wave_right, step.propagation,
                                            step.interface};
    };
    for (std::size_t k = 0; k < steps.size(); ++k) {
        for (const std::uint32_t value : inputs(steps[k])) {
            if (value != none) last_read[value] = k;
        }
    }
    std::vector<std::uint32_t> slot_of(values, none);
    std::vector<std::uint32_t> free_slots;
    std::uint32_t slots = 0;
    const auto release = [&](std::uint32_t value) {
        if (slot_of[value] == none) return;  // already given back
        free_slots.push_back(slot_of[value]);
        slot_of[value] = none;
    };
    for (std::size_t k = 0; k < steps.size(); ++k) {
        Step& step = steps[k];
        const std::array<std::uint32_t, 4> read = inputs(step);
        const auto slot = [&](std::uint32_t value) { return value == none ? none : slot_of[value]; };
        step.wave_left = slot(read[0]);
        step.wave_right = slot(read[1]);
        step.propagation = slot(read[2]);
        step.interface = slot(read[3]);
        if (step.result != none) {
            const std::uint32_t value = step.result;
            if (free_slots.empty()) {
                slot_of[value] = slots++;
            } else {
                slot_of[value] = free_slots.back();
                free_slots.pop_back();
            }
            step.result = slot_of[value];
            if (last_read[value] == no_step) release(value);
        }
        for (const std::uint32_t value : read) {
            if (value != none && last_read[value] == k) release(value);
        }
    }
    return slots;
}

// The characteristic reads m11 only, and the second row of a product is the
// second row of its left factor times the right factor, so the product over
// the stack carries that row alone: (m10, m11) of the first interface, then
// for every inner layer its propagation and the interface that follows it.
// Of the propagation matrix's zero elements nothing is multiplied out: where
// the row is finite they only add zeros, whose signs log10|1/m11| does not
// see; a row that has gone infinite or NaN stays so, here and in the full
// product, and gives NaN.
template <bool tm>
void characteristics(const std::vector<Step>& steps, TransferCharacteristic::Slot* slots,
                     double omega, const double* betas, std::size_t count, double* values) {
    Lanes m10;
    Lanes m11;
    for (const Step& step : steps) {
        switch (step.action) {
            case Action::wave:
                normal_wave_numbers(step.x, omega, betas, count, slots[step.result].first);
                break;
            case Action::propagation:
                propagation_factors(slots[step.wave_left].first, step.x, count,
                                    slots[step.result].first, slots[step.result].second);
                break;
            case Action::interface:
                interface_elements<tm>(step.x, step.y, slots[step.wave_left].first,
                                       slots[step.wave_right].first, count,
                                       slots[step.result].first, slots[step.result].second);
                break;
            case Action::first_row:
                if (step.interface == none) {
                    interface_elements<tm>(step.x, step.y, slots[step.wave_left].first,
                                           slots[step.wave_right].first, count, m11, m10);
                } else {
                    m11 = slots[step.interface].first;
                    m10 = slots[step.interface].second;
                }
                break;
            case Action::row: {
                const TransferCharacteristic::Slot& factors = slots[step.propagation];
                if (step.interface == none) {
                    propagate_and_cross<tm>(factors.first, factors.second, step.x, step.y,
                                            slots[step.wave_left].first,
                                            slots[step.wave_right].first, count, m10, m11);
                } else {
                    const TransferCharacteristic::Slot& elements = slots[step.interface];
                    propagate_and_cross(factors.first, factors.second, elements.first,
                                        elements.second, count, m10, m11);
                }
                break;
            }
        }
    }
    // characteristic_of_m11, its divisions over the block first.
    alignas(16) double re[block];
    alignas(16) double im[block];
    for (std::size_t b = 0; b < count; ++b) {
        const double q = m11.im[b] * m11.im[b] + m11.re[b] * m11.re[b];
        re[b] = m11.re[b] / q;
        im[b] = 0.0 - m11.im[b] / q;
    }
    for (std::size_t b = 0; b < count; ++b) values[b] = std::log10(std::hypot(re[b], im[b]));
}

}  // namespace

TransferCharacteristic::TransferCharacteristic(const std::vector<Layer>& layers,
                                               Polarization polarization, double omega)
    : layer_count_(layers.size()), polarization_(polarization), omega_(omega), work_{0, 0, 0} {
    if (layer_count_ < 2) return;
    Program program = program_of(layers);
    const std::uint32_t slots = assign_slots(program.steps, program.values);
    steps_ = std::move(program.steps);
    slots_.resize(slots);
    work_ = program.work;
}

TransferCharacteristic::~TransferCharacteristic() = default;

void TransferCharacteristic::evaluate(const double* betas, std::size_t count, double* values) {
    require_two_layers(layer_count_, "transfer_characteristics");
    if (count > block) {
        throw InternalFailure("transfer_characteristics evaluates at most " +
                              std::to_string(block) + " samples at once, got " +
                              std::to_string(count));
    }
    for_polarization(polarization_, [&](auto tm) {
        characteristics<decltype(tm)::value>(steps_, slots_.data(), omega_, betas, count, values);
    });
}

void transfer_characteristics(const std::vector<Layer>& layers, Polarization polarization,
                              double omega, const double* betas, std::size_t count,
                              double* values) {
    TransferCharacteristic(layers, polarization, omega).evaluate(betas, count, values);
}

}  // namespace ondulo
