#pragma once
// The complex search over a region whose boundary passes through a branch
// point (neff equal to an outer index) or through a root: a region that
// starts at Im neff = 0, where a lossless stack's bound modes and the
// roots of other sheets lie, or at Re neff equal to an outer index. The
// contour is indented round each such point by a small square centred on
// it, added to the region: the region is then the union of a few
// rectangles (the squares themselves, and the rest of the region cut into
// strips along their sides), each searched on its own, their counts added. Roots of the kinds asked for that the squares take in
// from the boundary itself are refused (ZeroOnBoundary): they lie on the
// edge the caller gave. Other roots there (a bound mode when only leaky
// modes are asked for, an improper root) are counted and kept among the
// roots, with their kinds.
#include <vector>

#include "argument_principle.hpp"
#include "complex_layer.hpp"
#include "complex_modes.hpp"
#include "enums.hpp"
#include "interruption.hpp"

namespace ondulo {

struct IndentedModes {
    ComplexModes modes;            // over the region and the squares
    std::vector<Complex> points;   // the points of the boundary passed round
    double half_side;              // of the squares centred on them
};

// The kinds of root whose presence on the region's edge is refused.
struct EdgeKinds {
    bool guided = true;
    bool leaky = true;
};

// Disjoint rectangles whose union is `region` with the squares of half-side
// `half_side` centred on `points` added (the squares must not overlap), in
// order of Re neff: the squares and the strips of the rest.
std::vector<Region> indented_pieces(const Region& region, const std::vector<Complex>& points,
                                    double half_side);

// The half-side of the squares: 1e-6 of the region's larger extent.
double indentation_of(const Region& region);

// complex_modes over `region`, indented round the branch points and the
// roots that lie on its boundary (within 1e-9 of its larger extent, or
// where the count stops on it). ZeroOnBoundary when a root of a kind in
// `refused` lies on the boundary, or no indentation avoids every zero.
IndentedModes indented_complex_modes(const std::vector<ComplexLayer>& layers, double omega,
                                     Polarization polarization, const Region& region,
                                     Interruption interruption, ComplexSearchOptions options,
                                     EdgeKinds refused);

}  // namespace ondulo
