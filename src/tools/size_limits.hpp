#pragma once
// The most layers, positions and points that the companion's functions take.
// A count past its limit is refused before anything is allocated, so that a
// wrong argument fails at once, naming the count, rather than after minutes
// of paging or with a MemoryError from a half-built result. The limits lie far
// beyond any real stack or plot and within the 32-bit counts of the target.
#include <cstdint>

namespace ondulo {

// Layers of a stack: 2^24, some 400 MB of complex layers; every search
// evaluation crosses them all.
constexpr std::uint64_t max_stack_layers = std::uint64_t{1} << 24;

// Positions at which one call samples a mode's field: 2^25, about 3.5 GB of
// positions and six complex components each.
constexpr std::uint64_t max_field_positions = std::uint64_t{1} << 25;

// Points (wavelength and angle pairs) of one reflectance call: 2^27, about
// 8 GB of points and results (64 bytes a point).
constexpr std::uint64_t max_reflectance_points = std::uint64_t{1} << 27;

// Samples of a lit field: 2^25, about 3.5 GB of positions and six complex
// components.
constexpr std::uint64_t max_lit_field_samples = std::uint64_t{1} << 25;

// Points of one sweep (each parameter's values times the wavelengths): 2^24.
// Each point is listed before the work begins and keeps its modes' values,
// some hundreds of bytes; a sweep of that many points runs for hours.
constexpr std::uint64_t max_sweep_points = std::uint64_t{1} << 24;

}  // namespace ondulo
