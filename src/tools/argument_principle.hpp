#pragma once
// How many zeros the dispersion function of a stack with complex indices has
// over a rectangle of the complex neff plane, on all four sheets of its outer
// square roots: the argument principle on the boundary of the rectangle's
// image in the uniformising variable.
//
// The image of the rectangle's boundary is traced by following the boundary
// once from each of the four points over its first corner (the four sign
// choices of the outer roots), continuing both roots along the way. Each such
// lift runs over one sheet and ends on the sheet it started on, unless a
// branch point (neff = n_first or n_last) lies inside the rectangle; the lifts
// then join into closed curves through several sheets. Together they are the
// whole boundary of the image, positively oriented (the map from the variable
// to neff is conformal), so the total change of arg f along them is 2*pi times
// the number of zeros in the image, each counted with its multiplicity.
//
// Sampling: from one sample to the next the ratio rho = f_new/f_old must have
// |arg rho| <= pi/4 and |rho - 1| <= 1, and each outer root may move by at most
// a quarter of its size, and the phases k*D of the inner layers may move by at
// most pi/4 in all (ComplexDispersion::phase_travel), so that no step hides
// whole turns of the phase; otherwise the step is halved (Sampling below has
// the figures, and a finer set for counts taken again). The second condition
// makes the steps short where |f| is small, close to a zero near the boundary.
// A step that falls below 2^-44 of the edge, or a sample where f is zero, is
// a zero on (or within rounding of) the boundary: ZeroOnBoundary.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <optional>
#include <vector>

#include "complex_dispersion.hpp"
#include "errors.hpp"
#include "interruption.hpp"

namespace ondulo {

// A rectangle of the complex neff plane.
struct Region {
    double re_min;
    double re_max;
    double im_min;
    double im_max;
};

// The width and height of a region.
inline Complex extent_of(const Region& r) { return Complex{r.re_max - r.re_min, r.im_max - r.im_min}; }

// A zero of the dispersion function on the boundary of a region, or a branch
// point on it, so that no count can be taken there. Callers see a ValueError.
// `near` is the point of the boundary where the count stopped, when known.
struct ZeroOnBoundary : RefusedInput {
    using RefusedInput::RefusedInput;
    ZeroOnBoundary(const std::string& message, Complex where)
        : RefusedInput(message), near(where), located(true) {}
    Complex near{};
    bool located = false;
};

// One lift of the boundary, from the first corner (re_min, im_min) round the
// rectangle anticlockwise.
struct Lift {
    OuterRoots start;
    OuterRoots end;
    double phase;  // the change of arg f along it, radians
    bool closed;   // it ends where it started
};

struct BoundaryCount {
    std::array<Lift, 4> lifts;
    std::int64_t zeros;          // on all sheets, with multiplicity
    std::uint64_t evaluations;   // of f
    // Zeros inside the closed lift `i` (meaningful when it is closed).
    std::int64_t zeros_of(std::size_t i) const;
};

// The inner layers' matrices already computed on the edges of the regions
// counted so far, kept by the line they lie on. When a region is split, each
// half runs along three stretches of its parent's boundary and the cut shared
// by both halves: their counts step from one stored sample to the next where
// that step passes the same tests as any other, and compute only the
// samples in between that the tests ask for. The count is then the same,
// for a fraction of the evaluations.
class BoundarySamples {
public:
    // The matrix at neff, if stored.
    const ComplexDispersion::Transfer* find(Complex neff) const;
    // Stores the matrix at neff, on the edge from a to b (horizontal or vertical).
    void add(Complex a, Complex b, Complex neff, const ComplexDispersion::Transfer& matrix);
    // The stored points strictly inside the edge from a to b, as fractions t
    // of the way from a, ascending.
    std::vector<double> inside(Complex a, Complex b) const;

private:
    using Line = std::map<double, ComplexDispersion::Transfer>;
    std::map<double, Line> rows_;     // by Im neff, then Re neff
    std::map<double, Line> columns_;  // by Re neff, then Im neff
};

// How finely a boundary is sampled: the first and the largest step, as
// fractions of an edge, and the largest |arg rho| and |rho - 1| of a step
// (rho = f_new/f_old; the phases kD of the inner layers move by at most
// largest_phase_step as well).
//
// No test on the samples alone sees everything between them: two zeros close
// to an edge, a short distance apart, turn the phase by nearly 2 pi within a
// step much longer than their distance to it, and rho comes out near 1 with a
// turn missed. The count of a part and the sum of its halves then disagree,
// or a part keeps a zero that no count round a point confirms. The careful
// sampling, for a count taken again after such a disagreement, takes steps
// eight times shorter and half the change of phase and of |f|.
struct Sampling {
    double first_step;
    double largest_step;
    double largest_phase_step;
    double largest_ratio_change;
};
inline constexpr Sampling usual_sampling{1.0 / 16, 1.0 / 8, 3.14159265358979323846 / 4, 1.0};
inline constexpr Sampling careful_sampling{1.0 / 128, 1.0 / 64, 3.14159265358979323846 / 8, 0.5};

// RefusedInput for a region that is empty, not finite, or reaches Re neff <= 0
// (neff and -neff are one mode); ZeroOnBoundary as above. With `samples`, the
// stored matrices on the boundary are used and the new ones stored.
BoundaryCount count_zeros(const ComplexDispersion& dispersion, const Region& region,
                          Interruption& interruption, BoundarySamples* samples = nullptr,
                          const Sampling& sampling = usual_sampling);

// The zeros in a small square centred on neff, on the sheet of `roots` (the
// outer roots at neff): the count of the lift over that sheet, traced afresh
// (no stored samples); when a branch point lies in the square, where the
// lifts join into curves through several sheets, the zeros on all sheets.
// The square's half-side is 1e-9 of max(|neff|, 1), or `least` if larger;
// where no count can be taken at that size (a zero or a branch point on or
// within rounding of its edge, or a phase that is not a whole number of
// turns, as rounding noise of f gives round an ill-conditioned root), 1e-7
// and then 1e-5 of it. Nothing when none can be taken.
std::optional<std::int64_t> zeros_near(const ComplexDispersion& dispersion, Complex neff,
                                       const OuterRoots& roots, double least,
                                       Interruption& interruption, std::uint64_t& evaluations);

// neff for a message: seven significant digits of each part, "2.6709 - 0.0126i".
std::string neff_text(Complex neff);

// Whether a branch point (n_first or n_last) lies in the closed rectangle.
bool holds_branch_point(const ComplexDispersion& dispersion, const Region& region);

// The outer roots at `to`, continued along the straight segment from `from`
// (with roots `roots` there), in steps that move each root by at most a
// quarter of its size. ZeroOnBoundary when the segment passes a branch point.
OuterRoots continue_roots(const ComplexDispersion& dispersion, Complex from,
                          const OuterRoots& roots, Complex to);

// The outer roots at neff nearest to the given ones (each root's sign chosen
// to lie closer to it).
OuterRoots nearest_roots(const ComplexDispersion& dispersion, Complex neff,
                         const OuterRoots& near);

}  // namespace ondulo
