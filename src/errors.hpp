#pragma once
// Failures of the computation that cross into the binding layer as C++ exceptions.
#include <stdexcept>
#include <string>

namespace ondulo {

// A broken invariant: an index outside a sequence, a sample count that cannot
// be represented, a guarded branch. Callers see it as InternalError.
struct InternalFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An expected failure of a computation (a requested mode that does not exist).
// Callers see it as the built-in Exception carrying the text.
struct ComputationFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace ondulo
