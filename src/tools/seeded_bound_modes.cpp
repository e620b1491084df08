#include "seeded_bound_modes.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "errors.hpp"
#include "guided_modes.hpp"
#include "layer.hpp"

namespace ondulo {
namespace {

double modulus(Complex z) { return std::hypot(z.re, z.im); }
bool finite(Complex z) { return std::isfinite(z.re) && std::isfinite(z.im); }

bool strictly_inside(const Region& r, Complex z) {
    return z.re > r.re_min && z.re < r.re_max && z.im > r.im_min && z.im < r.im_max;
}

double log_size(const ScaledComplex& f) {
    const double m = modulus(f.value);
    return m == 0.0 ? -INFINITY : std::log(m) + f.exponent;
}

// Neither outer medium's branch curve nor branch point is in the region: each
// lift of its boundary stays on one sheet.
bool single_sheeted(const ComplexDispersion& d, const Region& r) {
    return !holds_branch_point(d, r) && !meets_branch_curve(d.first_index(), r) &&
           !meets_branch_curve(d.last_index(), r);
}

class SeedRefinement {
public:
    SeedRefinement(const ComplexDispersion& d, Interruption& interruption, std::uint64_t& evaluations)
        : d_(d), interruption_(interruption), evaluations_(evaluations) {}

    // The zero of f on the sheet proper in both outer media reached by secant
    // steps in the uniformising variable from the real neff `seed`, when the
    // steps converge inside `r` (a region over which Re g keeps its sign).
    std::optional<ComplexRoot> from(double seed, const Region& r) {
        const Complex start = from_real(seed);
        const Complex near{seed * (1.0 + 1e-6), 1e-6 * seed};
        const OuterRoots start_roots = proper_roots(start);
        const int sign = d_.sign_of(start_roots);
        Complex w0 = d_.variable_of(start_roots);
        Complex w1 = d_.variable_of(proper_roots(near));
        ScaledComplex f0 = value(d_.at_variable(w0, sign));
        ScaledComplex f1 = value(d_.at_variable(w1, sign));
        bool converged = false;
        for (int iteration = 0; iteration < 100 && !converged; ++iteration) {
            if (is_zero(f1.value)) {
                converged = true;
                break;
            }
            if (is_zero(f0.value)) {
                std::swap(w0, w1);
                std::swap(f0, f1);
                converged = true;
                break;
            }
            const double shift = std::max(-700.0, std::min(700.0, f0.exponent - f1.exponent));
            const Complex q = f0.value / f1.value * from_real(std::exp(shift));
            const Complex w2 = w1 - (w1 - w0) / (from_real(1.0) - q);
            if (!finite(w2)) return std::nullopt;
            const SurfacePoint point = d_.at_variable(w2, sign);
            if (!strictly_inside(r, csqrt(point.neff_squared))) return std::nullopt;
            const ScaledComplex f2 = value(point);
            w0 = w1;
            f0 = f1;
            w1 = w2;
            f1 = f2;
            converged = modulus(w1 - w0) <= 4e-16 * modulus(w1);
        }
        if (!converged) return std::nullopt;
        const Complex w = log_size(f1) <= log_size(f0) ? w1 : w0;
        const SurfacePoint point = d_.at_variable(w, sign);
        const Complex neff = csqrt(point.neff_squared);
        if (!strictly_inside(r, neff) || !(point.roots.first.re > 0.0) || !(point.roots.last.re > 0.0))
            return std::nullopt;
        // Settled steps may stand where f only varies like an exponential:
        // a root is one that a count round it confirms.
        const std::optional<std::int64_t> zeros =
            zeros_near(d_, neff, point.roots, 0.0, interruption_, evaluations_);
        if (!zeros || *zeros < 1) return std::nullopt;
        ComplexRoot root{};
        root.neff = neff;
        root.beta = neff * from_real(d_.omega());
        root.roots = point.roots;
        root.multiplicity = 1;
        root.error = extent_of(r);  // the count's part
        classify(d_, root);
        return root;
    }

private:
    OuterRoots proper_roots(Complex neff) const {
        const Complex square = neff * neff;
        return OuterRoots{csqrt(d_.first_radicand(square)), csqrt(d_.last_radicand(square))};
    }

    ScaledComplex value(const SurfacePoint& point) {
        interruption_.advance(d_.evaluation_cost());
        ++evaluations_;
        return d_.value(point);
    }

    const ComplexDispersion& d_;
    Interruption& interruption_;
    std::uint64_t& evaluations_;
};

// The effective indices of the stack with the real part of every index.
std::vector<double> lossless_indices(const std::vector<ComplexLayer>& layers, const ComplexDispersion& d) {
    std::vector<Layer> real;
    real.reserve(layers.size());
    for (const ComplexLayer& layer : layers) real.push_back(Layer{layer.n.re, layer.d});
    std::vector<double> indices;
    try {
        for (const GuidedMode& mode : guided_modes(real, d.omega(), d.polarization()))
            indices.push_back(mode.neff);
    } catch (const RefusedInput&) {
        // No seeds (a stack the real method does not take): the count then
        // disagrees and the subdivision finds the roots.
    }
    return indices;
}

// A tall part `left` (left of the light lines, holding the branch points)
// is cut along a line just above both outer media's branch curves: the part
// above it lies on single sheets, where the subdivision leaves the improper
// zeros at once, and the strip below holds what needs separating.
void cut_above_branch_curves(const ComplexDispersion& d, const CountedRegion& left, Interruption& interruption,
                             BoundarySamples& samples, std::uint64_t& evaluations,
                             std::vector<CountedRegion>& rest) {
    const Region& r = left.region;
    // The curve of n runs from n along Re neff * Im neff = Re n * Im n
    // towards Re neff = 0: over Re neff >= re_min it stays below this.
    double top = 0.0;
    for (const Complex n : {d.first_index(), d.last_index()}) {
        top = std::max(top, n.im);
        const double c = n.re * n.im;
        if (c > 0.0) top = std::max(top, c / r.re_min);
    }
    static constexpr std::array<double, 3> offsets{1e-3, 1.7e-3, 2.9e-3};
    for (double offset : offsets) {
        const double cut = top + offset * (r.im_max - r.im_min);
        // Worth a count of its own only for a tall part, which the
        // subdivision would first halve across its height anyway.
        if (!(cut > r.im_min && r.im_max - cut >= r.re_max - r.re_min)) break;
        const Region above{r.re_min, r.re_max, cut, r.im_max};
        const Region below{r.re_min, r.re_max, r.im_min, cut};
        if (!single_sheeted(d, above)) break;
        try {
            CountedRegion counted_above{above, count_zeros(d, above, interruption, &samples)};
            evaluations += counted_above.count.evaluations;
            CountedRegion counted_below{below, count_zeros(d, below, interruption, &samples)};
            evaluations += counted_below.count.evaluations;
            if (counted_above.count.zeros + counted_below.count.zeros != left.count.zeros ||
                counted_above.count.zeros < 0 || counted_below.count.zeros < 0)
                continue;
            rest.push_back(counted_above);
            rest.push_back(counted_below);
            return;
        } catch (const ZeroOnBoundary&) {
            continue;
        }
    }
    rest.push_back(left);
}

}  // namespace

bool seeded_bound_modes(const std::vector<ComplexLayer>& layers, const ComplexDispersion& d,
                        const Region& region, const BoundaryCount& whole, Interruption& interruption,
                        BoundarySamples& samples, std::uint64_t& evaluations, SeededBoundModes& out) {
    out = SeededBoundModes{};
    // The rectangle right of the light lines, and the rest, both counted.
    std::optional<CountedRegion> right;
    std::optional<CountedRegion> left;
    if (single_sheeted(d, region)) {
        right = CountedRegion{region, whole};
    } else {
        const double light = std::max(d.first_index().re, d.last_index().re);
        const double width = region.re_max - region.re_min;
        // Just right of the light line; other offsets when a zero lies on the cut.
        static constexpr std::array<double, 3> offsets{1e-3, 1.7e-3, 2.9e-3};
        for (double offset : offsets) {
            const double cut = light + offset * width;
            if (!(cut > region.re_min && cut < region.re_max)) return false;
            const Region a{cut, region.re_max, region.im_min, region.im_max};
            const Region b{region.re_min, cut, region.im_min, region.im_max};
            if (!single_sheeted(d, a)) return false;
            try {
                CountedRegion counted_a{a, count_zeros(d, a, interruption, &samples)};
                evaluations += counted_a.count.evaluations;
                CountedRegion counted_b{b, count_zeros(d, b, interruption, &samples)};
                evaluations += counted_b.count.evaluations;
                if (counted_a.count.zeros + counted_b.count.zeros != whole.zeros ||
                    counted_a.count.zeros < 0 || counted_b.count.zeros < 0)
                    continue;
                right = counted_a;
                left = counted_b;
                break;
            } catch (const ZeroOnBoundary&) {
                continue;
            }
        }
        if (!right) return false;
    }
    if (left) cut_above_branch_curves(d, *left, interruption, samples, evaluations, out.rest);

    // The lift on the sheet proper in both media.
    const BoundaryCount& count = right->count;
    std::int64_t proper = -1;
    for (std::size_t i = 0; i < 4; ++i)
        if (count.lifts[i].closed && count.lifts[i].start.first.re > 0.0 && count.lifts[i].start.last.re > 0.0)
            proper = count.zeros_of(i);
    if (proper < 0) {
        out.rest.push_back(*right);
        return true;
    }
    std::vector<ComplexRoot> found;
    if (proper > 0) {
        SeedRefinement refinement(d, interruption, evaluations);
        for (double seed : lossless_indices(layers, d)) {
            const std::optional<ComplexRoot> root = refinement.from(seed, right->region);
            if (!root || root->kind != RootKind::guided) continue;
            // Two seeds that reach one root give it once.
            const bool known = std::any_of(found.begin(), found.end(), [&](const ComplexRoot& other) {
                return modulus(other.neff - root->neff) <= 1e-9 * modulus(root->neff);
            });
            if (!known) found.push_back(*root);
        }
    }
    if (static_cast<std::int64_t>(found.size()) != proper) {
        out.rest.push_back(*right);
        return true;
    }
    out.roots = found;
    out.not_located = count.zeros - proper;
    return true;
}

}  // namespace ondulo
