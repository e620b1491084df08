#pragma once
// The two-state choices of the solver.
#include <cstdint>

namespace ondulo {

enum class Polarization : std::uint8_t { TE = 0, TM = 1 };
enum class BackEnd : std::uint8_t { Scattering = 0, Transfer = 1 };

// The two-state test made inside the computation: value != 0.
constexpr bool is_tm(Polarization polarization) { return polarization != Polarization::TE; }

}  // namespace ondulo
