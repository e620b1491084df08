#pragma once
// The bound modes of a stack with complex indices to the right of its outer
// light lines, started from the modes of the same stack without its losses.
//
// Right of Re neff = c, with c beyond the real parts of both outer indices,
// no branch curve of an outer medium passes (the curve where neff^2 - n^2 is
// real and not positive stays at Re neff <= Re n): over such a rectangle each
// lift of its boundary keeps one sheet, and the lift on the sheet that is
// proper in both media counts the bound modes there, with multiplicity. The
// real method's modes of the stack with Re n in every layer lie close to the
// lossy ones when the losses are small; secant steps from each, on the proper
// sheet in the uniformising variable, give the lossy roots. When as many
// distinct roots as that lift counts are found inside the rectangle, they are
// all of its bound modes (each zero counts at least once): the other lifts'
// zeros, all improper, are counted and not located. Otherwise the rectangle is
// left to the subdivision, with its count.
#include <cstdint>
#include <vector>

#include "argument_principle.hpp"
#include "complex_dispersion.hpp"
#include "complex_layer.hpp"
#include "complex_modes.hpp"
#include "interruption.hpp"

namespace ondulo {

struct CountedRegion {
    Region region;
    BoundaryCount count;
};

struct SeededBoundModes {
    std::vector<ComplexRoot> roots;   // the bound modes right of the cut
    std::int64_t not_located = 0;     // the improper zeros there
    std::vector<CountedRegion> rest;  // parts still to subdivide, with their counts
};

// False (the search goes on over the whole region) when the region does not
// reach past the outer light lines or no cut could be counted there. The
// evaluations of the counts and the refinements tried are added to
// `evaluations` either way. `whole` is the count of `region`, `samples` the
// matrices on its boundary.
bool seeded_bound_modes(const std::vector<ComplexLayer>& layers, const ComplexDispersion& dispersion,
                        const Region& region, const BoundaryCount& whole, Interruption& interruption,
                        BoundarySamples& samples, std::uint64_t& evaluations, SeededBoundModes& out);

}  // namespace ondulo
