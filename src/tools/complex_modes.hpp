#pragma once
// Every zero of the dispersion function of a stack with complex indices in a
// rectangle of the complex neff plane, on all four sheets of its outer roots,
// counted by the argument principle, isolated by subdividing the rectangle
// until each part holds one zero on one sheet, refined by secant steps in the
// uniformising variable kept inside that part, and classified from both
// outer media, each on its own: where the wave is slow (Re neff^2 >= Re n^2)
// its field must decay away from the stack (Re g > 0); where it is fast, its
// phase must move away from the stack (Im g < 0: the phase of
// e^{-g omega |x|}), whether it grows (a lossless medium) or decays (an
// absorbing one):
//
// - guided: slow and decaying in both outer media;
// - leaky: fast and outgoing in one or both (the media it radiates into),
//   slow and decaying in the other, with Im beta > 0;
// - improper_slow: growing in a medium where it is slow (the roots that
//   follow bound modes onto the real axis as the loss vanishes);
// - incoming: fast and incoming in an outer medium (Im g > 0), and not
//   improper_slow: a wave sent in from that medium that the stack does not
//   reflect (a zero of the reflection coefficient seen from there), not a mode;
// - improper_other: outgoing wherever it is fast, but with Im beta <= 0.
#include <cstdint>
#include <vector>

#include "argument_principle.hpp"
#include "complex_dispersion.hpp"
#include "complex_layer.hpp"
#include "enums.hpp"
#include "interruption.hpp"
#include "target.hpp"

namespace ondulo {

enum class RootKind : std::uint8_t {
    guided = 0,
    leaky = 1,
    improper_slow = 2,
    improper_other = 3,
    incoming = 4
};

struct ComplexRoot {
    Complex neff;
    Complex beta;             // omega * neff
    OuterRoots roots;         // g_first, g_last (divided by omega)
    target_size multiplicity; // 1, or more for roots the subdivision could not separate
    RootKind kind;
    bool radiates_first;      // leaky into the first medium
    bool radiates_last;
    // How far the true root may lie: the real part bounds the error of
    // Re neff, the imaginary part that of Im neff. A polished root's comes
    // from the rounding noise of the dispersion function around it over its
    // slope; any other's is the width and height of the part of the region
    // that the count puts it in.
    Complex error;
};

struct ComplexModes {
    std::vector<ComplexRoot> roots;  // largest Re neff first
    Region region;
    std::int64_t zeros_in_region;    // the count on the region's boundary, all sheets
    // With guided_only: zeros counted in parts where every sheet that holds
    // one is improper throughout, which were not located. roots (with their
    // multiplicities) and these add up to zeros_in_region.
    std::int64_t improper_not_located;
    std::uint64_t count_evaluations; // of f, for the count of the whole region
    std::uint64_t evaluations;       // of f, in all
};

// The region that holds every bound mode: Re neff from half the smaller real
// part of the outer indices to 1.01 times the largest |n_j| (a plasmon's
// neff exceeds every Re n_j), Im neff from -0.01 times that (so that the modes
// of a lossless stack, on the real axis, lie inside), or minus that when a
// layer has gain, to that.
//
// For the guided modes of TE alone (guided_only), the imaginary part is
// bounded more tightly, by a theorem: multiplying the wave equation by
// conj(Ey) and integrating over the whole line (the field decays at both
// ends) gives Im(neff^2) int |Ey|^2 = int Im(n^2) |Ey|^2, so Im(neff^2) lies
// between the smallest and the largest Im(n_j^2), and Im neff =
// Im(neff^2) / (2 Re neff) between those over 2 re_min (or 0); the range is
// widened by 10 % and by 1e-3 of that or of re_max at least, below and above.
Region default_region(const ComplexDispersion& dispersion, bool guided_only = false);

// The default region of a stack: as above, and in TM, when a layer is a
// metal (Re n^2 < 0), reaching out to the plasmons' reach (plasmon_reach.hpp)
// where that exceeds max |n_j|: Re neff to 1.01 times the reach, Im neff
// from -0.01 (-1 with gain) times that to that. `bounded` is false where no
// bound on the plasmons holds (plasmon_reach's).
Region default_region(const std::vector<ComplexLayer>& layers, const ComplexDispersion& dispersion,
                      bool guided_only, bool& bounded);

struct ComplexSearchOptions {
    // Parts are split until they are smaller than this, relative to the
    // largest |neff| of the region; zeros that are still together are one
    // root with their multiplicity.
    double resolution = 1e-11;
    // For a lossless stack, the guided roots are replaced by the values of the
    // real method (imaginary part exactly zero), which they must match.
    bool exact_lossless = true;
    // Locate only what can be a guided root: a part whose zeros all lie on
    // sheets improper in some outer medium over the whole part (the part
    // meets no curve Re g = 0 of that medium) is counted and left. Right of
    // the outer light lines the lossless stack's modes are tried first
    // (seeded_bound_modes.hpp); the subdivision takes what they leave.
    bool guided_only = false;
};

// Whether Re g of an outer medium of index n (g^2 = neff^2 - n^2, continued
// over the region) can change sign in the closed region: whether the region
// meets the curve where neff^2 - n^2 is real and not positive, neff = 
// sqrt(n^2 - t), t >= 0, which runs from n along Re neff * Im neff =
// Re n * Im n towards Re neff = 0.
bool meets_branch_curve(Complex n, const Region& region);

// RefusedInput for a stack or region that cannot be treated (see
// ComplexDispersion, count_zeros); ZeroOnBoundary for a mode on the region's
// boundary.
ComplexModes complex_modes(const std::vector<ComplexLayer>& layers, double omega,
                           Polarization polarization, const Region& region,
                           Interruption interruption = {}, ComplexSearchOptions options = {});

// The kind of a root and where it radiates.
void classify(const ComplexDispersion& dispersion, ComplexRoot& root);

}  // namespace ondulo
