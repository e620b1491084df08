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

// A stack, frequency or propagation constant that the guided-mode methods
// cannot treat, or a mode count that a 32-bit size_t cannot hold. Callers see
// it as ValueError: the input is refused, nothing inside broke.
struct GuidedModeFailure : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// An input that a computation of the companion refuses (a gain medium, an
// angle beyond grazing incidence), with a message that names it. Callers see
// it as ValueError.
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
