#pragma once
// The core's own failures. An expected failure of a computation (a requested
// mode that does not exist) is a result, not an exception: see ModeNotFound.
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

namespace ondulo {

// A broken invariant: an index outside a sequence, a sample count that cannot
// be represented, a guarded branch. Callers see it as InternalError.
struct InternalFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An input that a computation refuses, with a message that names it: a stack,
// frequency or propagation constant that the guided-mode methods cannot
// treat, a mode count that a 32-bit size_t cannot hold, a gain medium, an
// angle beyond grazing incidence. Callers see it as ValueError: the input is
// refused, nothing inside broke.
struct RefusedInput : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// An allocation that failed, with what it was for ("the 1000000000 guided
// modes (16000000000 bytes)"). Callers see it as MemoryError with that text.
struct OutOfMemory : std::bad_alloc {
    explicit OutOfMemory(std::string text) : text_(std::move(text)) {}
    const char* what() const noexcept override { return text_.c_str(); }

private:
    std::string text_;
};

}  // namespace ondulo
