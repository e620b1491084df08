#pragma once
// The core's own failure. An expected failure of a computation (a requested
// mode that does not exist) is a result, not an exception: see ModeNotFound.
#include <stdexcept>
#include <string>

namespace ondulo {

// A broken invariant: an index outside a sequence, a sample count that cannot
// be represented, a guarded branch. Callers see it as InternalError.
struct InternalFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace ondulo
