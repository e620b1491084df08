#pragma once
// The two buffers of a call that samples a mode's field: the positions `x`
// (contiguous float64) and `out` (6 complex128 per position, Ex at every
// position first, then Ey, ... Hz), held for the call, so that NumPy arrays
// of the caller's are read and written in place.
#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "calls.hpp"
#include "complex.hpp"
#include "held_buffer.hpp"
#include "tools_arguments.hpp"

namespace ondulo::py {

class FieldBuffers {
public:
    // Refuses buffers whose sizes do not match and more positions than one
    // call samples.
    FieldBuffers(std::unique_ptr<HeldBuffer> x, std::unique_ptr<HeldBuffer> out)
        : x_(std::move(x)), out_(std::move(out)), count_(x_->bytes() / sizeof(double)) {
        if (x_->bytes() % sizeof(double) != 0 || out_->bytes() != count_ * components * sizeof(Complex))
            throw BoundaryError{PyExc_ValueError,
                                "argument 'out' must hold 6 complex128 values per float64 of 'x'"};
        check_field_positions(count_);
    }

    // How to hold the object given for `x` (not writable) or `out`.
    static auto holder(bool writable) {
        return [writable](PyObject* object) { return std::make_unique<HeldBuffer>(object, writable); };
    }

    std::size_t out_bytes() const { return out_->bytes(); }

    // `evaluate(positions, count, values)` writes the six components at
    // `count` positions into `values`: straight into `out` where NumPy's
    // memory is aligned for its type, through copies otherwise. Touches no
    // Python object, so it may run with the interpreter lock released.
    template <class Evaluate>
    void fill(Evaluate&& evaluate) const {
        const auto aligned = [](const void* data, std::size_t alignment) {
            return reinterpret_cast<std::uintptr_t>(data) % alignment == 0;
        };
        std::vector<double> positions;
        const double* position = static_cast<const double*>(x_->data());
        if (!aligned(position, alignof(double))) {
            positions.resize(count_);
            if (count_ > 0) std::memcpy(positions.data(), x_->data(), x_->bytes());
            position = positions.data();
        }
        if (aligned(out_->data(), alignof(Complex))) {
            evaluate(position, count_, static_cast<Complex*>(out_->data()));
        } else {
            std::vector<Complex> values(count_ * components);
            evaluate(position, count_, values.data());
            if (count_ > 0) std::memcpy(out_->data(), values.data(), out_->bytes());
        }
    }

private:
    static constexpr std::size_t components = 6;
    std::unique_ptr<HeldBuffer> x_;
    std::unique_ptr<HeldBuffer> out_;
    std::size_t count_;
};

}  // namespace ondulo::py
