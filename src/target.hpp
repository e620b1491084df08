#pragma once
// Counts and indices that callers can see (mode numbers, sample counts) follow
// the 32-bit size_t of the ARM target on every host, so that limits and
// messages are the same everywhere.
#include <cstdint>

namespace ondulo {

using target_size = std::uint32_t;

// 2^32: the first value a 32-bit size_t cannot hold.
inline constexpr double target_size_end = 4294967296.0;

}  // namespace ondulo
