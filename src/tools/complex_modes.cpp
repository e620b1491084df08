#include "complex_modes.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "errors.hpp"
#include "guided_modes.hpp"
#include "layer.hpp"
#include "plasmon_reach.hpp"
#include "root_polish.hpp"
#include "seeded_bound_modes.hpp"

namespace ondulo {
namespace {

double modulus(Complex z) { return std::hypot(z.re, z.im); }
bool finite(Complex z) { return std::isfinite(z.re) && std::isfinite(z.im); }

double size_of(const Region& r) { return std::max(r.re_max - r.re_min, r.im_max - r.im_min); }

Complex centre_of(const Region& r) {
    return Complex{0.5 * (r.re_min + r.re_max), 0.5 * (r.im_min + r.im_max)};
}

Complex first_corner(const Region& r) { return Complex{r.re_min, r.im_min}; }


bool inside(const Region& r, Complex z, double slack) {
    return z.re >= r.re_min - slack && z.re <= r.re_max + slack && z.im >= r.im_min - slack &&
           z.im <= r.im_max + slack;
}

// log|f|, for comparing two values.
double log_size(const ScaledComplex& f) {
    const double m = modulus(f.value);
    return m == 0.0 ? -INFINITY : std::log(m) + f.exponent;
}

bool same_sign(Complex expected, Complex got) { return modulus(expected - got) <= modulus(expected + got); }


struct Part {
    Region region;
    BoundaryCount count;
};

// Counts that should agree did not: the halves of a part against the part,
// or a part's zeros against the counts round the points it leads to.
struct CountsDisagree {
    std::string message;
};

// No cut separates a part's zeros: every cut meets one (or its steps stop
// in the rounding noise of f round zeros closer than f resolves).
struct Inseparable {
    std::string message;
};

class Search {
public:
    Search(const ComplexDispersion& dispersion, const RootPolish& matching, Interruption& interruption,
           std::uint64_t& evaluations, BoundarySamples& samples, const Sampling& sampling)
        : d_(dispersion),
          matching_(matching),
          interruption_(interruption),
          evaluations_(evaluations),
          samples_(samples),
          sampling_(sampling),
          careful_(&sampling == &careful_sampling) {}

    ScaledComplex value(const SurfacePoint& point) {
        interruption_.advance(d_.evaluation_cost());
        ++evaluations_;
        return d_.value(point);
    }

    // The outer roots over the centre of a part, on the sheet of one of its lifts.
    OuterRoots centre_roots(const Part& part, std::size_t lift) const {
        return continue_roots(d_, first_corner(part.region), part.count.lifts[lift].start,
                              centre_of(part.region));
    }

    ComplexRoot root_at(Complex neff, const OuterRoots& roots) const {
        ComplexRoot root{};
        root.neff = neff;
        root.beta = neff * from_real(d_.omega());
        root.roots = roots;
        root.multiplicity = 1;
        classify(d_, root);
        return root;
    }

    // The single zero of a part on the sheet of `lift`, by secant steps in
    // the uniformising variable; nothing when a step leaves the part, the
    // steps do not settle, the result is on another sheet, or a count round
    // it finds no zero there. Steps that settle need not stand at a zero:
    // over a large part f varies like an exponential (by e^40 and more
    // between the two starting points, through a metal film or a thick
    // evanescent layer), the first step falls back onto the centre, where
    // |f| is the smaller, and the next, (w1 - w0) / (1 - f0/f1) with
    // |f0/f1| ~ e^40, is below the rounding of w: the steps stand still at
    // the part's centre, which is no zero.
    std::optional<ComplexRoot> refine(const Part& part, std::size_t lift) {
        const Region& r = part.region;
        const double slack = 1e-9 * size_of(r);
        const Complex centre = centre_of(r);
        const OuterRoots centre_roots_ = centre_roots(part, lift);
        const int sign = d_.sign_of(centre_roots_);
        const Complex near{centre.re + 0.25 * (r.re_max - r.re_min), centre.im + 0.125 * (r.im_max - r.im_min)};
        const OuterRoots near_roots = continue_roots(d_, centre, centre_roots_, near);
        Complex w0 = d_.variable_of(centre_roots_);
        Complex w1 = d_.variable_of(near_roots);
        ScaledComplex f0 = value(d_.at_variable(w0, sign));
        ScaledComplex f1 = value(d_.at_variable(w1, sign));
        bool settled = false;
        for (int iteration = 0; iteration < 200 && !settled; ++iteration) {
            if (is_zero(f1.value)) {
                settled = true;
                break;
            }
            if (is_zero(f0.value)) {
                std::swap(w0, w1);
                std::swap(f0, f1);
                settled = true;
                break;
            }
            // w2 = w1 - (w1 - w0) / (1 - f0/f1)
            const double shift = std::max(-700.0, std::min(700.0, f0.exponent - f1.exponent));
            const Complex q = f0.value / f1.value * from_real(std::exp(shift));
            const Complex w2 = w1 - (w1 - w0) / (from_real(1.0) - q);
            if (!finite(w2)) break;
            const SurfacePoint point = d_.at_variable(w2, sign);
            if (!inside(r, csqrt(point.neff_squared), slack)) return std::nullopt;
            const ScaledComplex f2 = value(point);
            w0 = w1;
            f0 = f1;
            w1 = w2;
            f1 = f2;
            settled = modulus(w1 - w0) <= 4e-16 * modulus(w1);
        }
        if (!settled) return std::nullopt;
        const Complex w = log_size(f1) <= log_size(f0) ? w1 : w0;
        const SurfacePoint point = d_.at_variable(w, sign);
        const Complex neff = csqrt(point.neff_squared);
        if (!inside(r, neff, slack)) return std::nullopt;
        const OuterRoots expected = nearest_roots(d_, neff, continue_roots(d_, centre, centre_roots_, neff));
        if (!same_sign(expected.first, point.roots.first) || !same_sign(expected.last, point.roots.last))
            return std::nullopt;
        const std::optional<std::int64_t> zeros =
            zeros_near(d_, neff, point.roots, 0.0, interruption_, evaluations_);
        if (!zeros || *zeros < 1) return std::nullopt;
        return root_at(neff, point.roots);
    }

    // The zeros of a part at the resolution on the sheet of `lift` as one
    // root at its centre, with multiplicity `m`, when a count round it finds
    // that many there.
    std::optional<ComplexRoot> cluster(const Part& part, std::size_t lift, std::int64_t m) {
        const Complex centre = centre_of(part.region);
        const OuterRoots roots = centre_roots(part, lift);
        const std::optional<std::int64_t> zeros =
            zeros_near(d_, centre, roots, size_of(part.region), interruption_, evaluations_);
        if (!zeros || *zeros < m) return std::nullopt;
        return root_at(centre, roots);
    }

    // The two halves of a part whose counts add up to the part's; the cut is
    // moved off a zero or a branch point that lies on it. Halves whose counts
    // do not add up, or one of them negative, show a count that missed a
    // turn (argument_principle.hpp, Sampling): the search is taken again
    // with careful sampling, where other cuts are tried.
    std::pair<Part, Part> split(const Part& part) {
        static constexpr std::array<double, 7> fractions{0.5, 0.4637, 0.5419, 0.3829, 0.6171, 0.4511, 0.5583};
        const Region& r = part.region;
        const bool along_re = (r.re_max - r.re_min) >= (r.im_max - r.im_min);
        for (double fraction : fractions) {
            Region a = r;
            Region b = r;
            if (along_re) {
                const double cut = r.re_min + fraction * (r.re_max - r.re_min);
                a.re_max = cut;
                b.re_min = cut;
            } else {
                const double cut = r.im_min + fraction * (r.im_max - r.im_min);
                a.im_max = cut;
                b.im_min = cut;
            }
            if (!(a.re_min < a.re_max && a.im_min < a.im_max && b.re_min < b.re_max && b.im_min < b.im_max))
                continue;
            try {
                Part first{a, count_zeros(d_, a, interruption_, &samples_, sampling_)};
                Part second{b, count_zeros(d_, b, interruption_, &samples_, sampling_)};
                evaluations_ += first.count.evaluations + second.count.evaluations;
                if (first.count.zeros + second.count.zeros != part.count.zeros || first.count.zeros < 0 ||
                    second.count.zeros < 0) {
                    if (!careful_)
                        throw CountsDisagree{"the counts of the zeros near neff = " + neff_text(centre_of(r)) +
                                             " disagree"};
                    continue;
                }
                return {first, second};
            } catch (const ZeroOnBoundary&) {
                continue;
            }
        }
        throw Inseparable{"the zeros near neff = " + neff_text(centre_of(r)) +
                          " cannot be separated; try a smaller region"};
    }

    // The `m` zeros of a part on the sheet of `lift` from the matched
    // function G of root_polish.hpp, when an inner layer is a barrier at the
    // part's centre. Zeros on both sides of a barrier (twin cores) couple
    // through its counter-wave e^{2ikD}: f, carried across the stack, holds
    // that coupling only above its rounding (e^{-2 gamma D} > 1e-16), and
    // where it is weaker f has a double zero to rounding, with noise
    // round it at sqrt(1e-16) of |neff|, which no cut passes. G keeps the
    // coupling as a product, to relative precision, and its zeros apart.
    // They are found by secant steps in neff from the part's centre, each
    // next one on G divided by (neff - z) for the zeros found, and must lie
    // in the part; zeros closer than `resolution` are one root with their
    // multiplicity; each root is confirmed by the turns of G on a circle
    // round it (radius 1e-9 |neff| at most) that holds no other. Nothing when
    // any of that fails.
    std::optional<std::vector<ComplexRoot>> matched_zeros(const Part& part, std::size_t lift, std::int64_t m,
                                                          double resolution) {
        const Region& r = part.region;
        const Complex centre = centre_of(r);
        const double size = size_of(r);
        const OuterRoots sheet = centre_roots(part, lift);
        const std::size_t barrier = matching_.barrier_at(centre);
        if (barrier == 0 || m <= 0) return std::nullopt;
        const double scale = matching_.value(centre, matching_.roots_at(centre, sheet), barrier).exponent;
        if (!std::isfinite(scale)) return std::nullopt;
        const auto g = [&](Complex z) {
            interruption_.advance(d_.evaluation_cost());
            ++evaluations_;
            const ScaledComplex v = matching_.value(z, matching_.roots_at(z, sheet), barrier);
            const double shift = std::max(-700.0, std::min(700.0, v.exponent - scale));
            return v.value * from_real(std::exp(shift));
        };
        std::vector<Complex> zeros;
        for (std::int64_t k = 0; k < m; ++k) {
            const auto deflated = [&](Complex z) {
                Complex v = g(z);
                for (const Complex q : zeros) v = v / (z - q);
                return v;
            };
            Complex z0 = centre;
            Complex z1{centre.re + 0.25 * (r.re_max - r.re_min), centre.im + 0.125 * (r.im_max - r.im_min)};
            Complex h0 = deflated(z0);
            Complex h1 = deflated(z1);
            bool settled = false;
            for (int iteration = 0; iteration < 100 && !settled; ++iteration) {
                if (is_zero(h1)) {
                    settled = true;
                    break;
                }
                const Complex z2 = z1 - h1 * (z1 - z0) / (h1 - h0);
                if (!finite(z2) || !inside(r, z2, size)) return std::nullopt;
                z0 = z1;
                h0 = h1;
                z1 = z2;
                h1 = deflated(z1);
                settled = modulus(z1 - z0) <= 4e-16 * modulus(z1);
            }
            if (!settled || !finite(h1) || !inside(r, z1, 1e-9 * size)) return std::nullopt;
            zeros.push_back(z1);
        }
        // Zeros closer than the resolution, together.
        std::sort(zeros.begin(), zeros.end(), [](Complex a, Complex b) { return a.re < b.re; });
        std::vector<std::vector<Complex>> groups;
        for (const Complex z : zeros) {
            bool joined = false;
            for (std::vector<Complex>& group : groups)
                if (!joined && modulus(group.front() - z) < resolution) {
                    group.push_back(z);
                    joined = true;
                }
            if (!joined) groups.push_back({z});
        }
        std::vector<Complex> centres;
        double spread = 0.0;
        for (const std::vector<Complex>& group : groups) {
            Complex sum = complex_zero;
            for (const Complex z : group) sum = sum + z;
            const Complex mean = sum / from_real(static_cast<double>(group.size()));
            for (const Complex z : group) spread = std::max(spread, modulus(z - mean));
            centres.push_back(mean);
        }
        // A circle of 1e-9 |neff| at most: a point where the steps stood
        // still without a zero is confirmed by no zero further away.
        double radius = std::min(size, 1e-9 * std::max(modulus(centre), 1.0));
        for (std::size_t a = 0; a < centres.size(); ++a)
            for (std::size_t b = a + 1; b < centres.size(); ++b)
                radius = std::min(radius, 0.4 * modulus(centres[a] - centres[b]));
        if (!(radius > 4.0 * spread)) return std::nullopt;
        std::vector<ComplexRoot> found;
        for (std::size_t j = 0; j < groups.size(); ++j) {
            const std::optional<std::int64_t> turns = turns_round(g, centres[j], radius);
            if (!turns || *turns != static_cast<std::int64_t>(groups[j].size())) return std::nullopt;
            ComplexRoot root = root_at(centres[j], matching_.roots_at(centres[j], sheet));
            root.multiplicity = static_cast<target_size>(groups[j].size());
            found.push_back(root);
        }
        return found;
    }

    // A part at the resolution holding a branch point: one root at its
    // centre, on the sheet where |f| is smallest there, when a count round
    // it (all sheets) finds the part's zeros.
    std::optional<ComplexRoot> unresolved(const Part& part) {
        const Complex centre = centre_of(part.region);
        const Complex square = centre * centre;
        const Complex first = csqrt(d_.first_radicand(square));
        const Complex last = csqrt(d_.last_radicand(square));
        const std::array<OuterRoots, 4> sheets{OuterRoots{first, last}, OuterRoots{-first, last},
                                               OuterRoots{first, -last}, OuterRoots{-first, -last}};
        std::size_t best = 0;
        double smallest = INFINITY;
        for (std::size_t i = 0; i < 4; ++i) {
            const double size = log_size(value(SurfacePoint{square, sheets[i]}));
            if (size < smallest) {
                smallest = size;
                best = i;
            }
        }
        const std::optional<std::int64_t> zeros =
            zeros_near(d_, centre, sheets[best], size_of(part.region), interruption_, evaluations_);
        if (!zeros || *zeros < part.count.zeros) return std::nullopt;
        ComplexRoot root = root_at(centre, sheets[best]);
        root.multiplicity = static_cast<target_size>(part.count.zeros);
        root.error = extent_of(part.region);
        return root;
    }

private:
    // The turns of the phase of g round the circle of `radius` about
    // `centre`, from equally spaced samples, more of them until no step of
    // the phase exceeds pi/4; nothing when 4096 do not.
    template <typename Function>
    static std::optional<std::int64_t> turns_round(const Function& g, Complex centre, double radius) {
        constexpr double pi = 3.14159265358979323846;
        for (int samples = 64; samples <= 4096; samples *= 2) {
            double phase = 0.0;
            bool resolved = true;
            Complex previous = g(Complex{centre.re + radius, centre.im});
            for (int j = 1; j <= samples && resolved; ++j) {
                const double angle = 2.0 * pi * j / samples;
                const Complex z = j == samples ? Complex{centre.re + radius, centre.im}
                                               : Complex{centre.re + radius * std::cos(angle),
                                                         centre.im + radius * std::sin(angle)};
                const Complex value = g(z);
                const Complex rho = value / previous;
                const double step = std::atan2(rho.im, rho.re);
                resolved = finite(value) && !is_zero(value) && std::fabs(step) <= pi / 4;
                phase += step;
                previous = value;
            }
            if (!resolved) continue;
            const double turns = phase / (2.0 * pi);
            if (!(std::fabs(turns - std::nearbyint(turns)) < 0.05)) return std::nullopt;
            return static_cast<std::int64_t>(std::nearbyint(turns));
        }
        return std::nullopt;
    }

    const ComplexDispersion& d_;
    const RootPolish& matching_;  // the matched function G
    Interruption& interruption_;
    std::uint64_t& evaluations_;
    BoundarySamples& samples_;  // the matrices on the edges counted so far
    const Sampling& sampling_;
    bool careful_;  // counting again after counts disagreed: no third time
};

// The guided roots of a lossless stack, replaced by the real method's values.
void use_real_guided_modes(const std::vector<ComplexLayer>& layers, const ComplexDispersion& d,
                           const Region& region, std::vector<ComplexRoot>& roots) {
    std::vector<Layer> real;
    real.reserve(layers.size());
    for (const ComplexLayer& layer : layers) real.push_back(Layer{layer.n.re, layer.d});
    std::vector<GuidedMode> modes;
    try {
        modes = guided_modes(real, d.omega(), d.polarization());
    } catch (const RefusedInput&) {
        return;  // a stack the real method does not take (a negative index)
    }
    std::vector<double> wanted;
    for (const GuidedMode& mode : modes)
        if (mode.neff > region.re_min && mode.neff < region.re_max && region.im_min < 0.0 &&
            region.im_max > 0.0)
            wanted.push_back(mode.neff);
    std::vector<ComplexRoot*> guided;
    for (ComplexRoot& root : roots)
        if (root.kind == RootKind::guided) guided.push_back(&root);
    if (guided.size() != wanted.size())
        throw InternalFailure("the complex search found " + std::to_string(guided.size()) +
                              " guided modes of a lossless stack, the real method " +
                              std::to_string(wanted.size()));
    std::sort(guided.begin(), guided.end(),
              [](const ComplexRoot* a, const ComplexRoot* b) { return a->neff.re > b->neff.re; });
    for (std::size_t i = 0; i < guided.size(); ++i) {
        ComplexRoot& root = *guided[i];
        const double neff = wanted[i];
        if (!(modulus(root.neff - from_real(neff)) <= 1e-6 * neff))
            throw InternalFailure("a guided mode of a lossless stack at neff = " + neff_text(root.neff) +
                                  " differs from the real method's " + std::to_string(neff));
        // A lossless guided mode is real; its value is the real method's,
        // whose distance from the complex search's bounds its error.
        root.error = Complex{std::fabs(root.neff.re - neff) + root.error.re, 0.0};
        root.neff = from_real(neff);
        root.beta = from_real(neff * d.omega());
        const double square = neff * neff;
        root.roots = OuterRoots{csqrt(from_real(square) - d.first_square()),
                                csqrt(from_real(square) - d.last_square())};
    }
}

}  // namespace

bool meets_branch_curve(Complex n, const Region& r) {
    // The curve: x*y = c with c = Re n * Im n, for 0 < x <= Re n (when
    // Re n > 0; otherwise it starts at Re neff <= 0, left of every region).
    // A relative margin keeps the test on the safe side of rounding.
    const double margin = 1e-9 * std::max({std::fabs(r.re_max), std::fabs(r.im_max), std::fabs(r.im_min), 1.0});
    if (!(n.re > 0.0)) return false;
    const double lo = std::max(r.re_min - margin, 0.0);
    const double hi = std::min(r.re_max + margin, n.re);
    if (!(lo <= hi)) return false;
    const double c = n.re * n.im;
    if (c == 0.0) return r.im_min - margin <= 0.0 && 0.0 <= r.im_max + margin;
    // y = c/x is monotonic on [lo, hi]; at x -> 0 it grows without bound.
    const double at_hi = c / hi;
    const double at_lo = lo > 0.0 ? c / lo : std::copysign(INFINITY, c);
    const double y_min = std::min(at_hi, at_lo);
    const double y_max = std::max(at_hi, at_lo);
    return y_min <= r.im_max + margin && y_max >= r.im_min - margin;
}

Region default_region(const ComplexDispersion& d, bool guided_only) {
    const double top = 1.01 * d.largest_modulus();
    const double half = 0.5 * std::min(std::fabs(d.first_index().re), std::fabs(d.last_index().re));
    const double bottom = half > 0.0 ? half : 1e-3 * top;
    if (guided_only && d.polarization() == Polarization::TE) {
        const double low = std::min(0.0, d.smallest_gain_term()) / (2.0 * bottom);
        const double high = std::max(0.0, d.largest_loss_term()) / (2.0 * bottom);
        const double margin = std::max(0.1 * (high - low), 1e-3 * top);
        return Region{bottom, top, low - margin, high + margin};
    }
    // Gain (n'' < 0) lets a guided mode grow along z, Im neff < 0, as far
    // below the axis as loss takes it above.
    const bool gain = d.smallest_gain_term() < 0.0;
    return Region{bottom, top, gain ? -top : -0.01 * top, top};
}

Region default_region(const std::vector<ComplexLayer>& layers, const ComplexDispersion& d, bool guided_only,
                      bool& bounded) {
    Region region = default_region(d, guided_only);
    bounded = true;
    if (d.polarization() != Polarization::TM) return region;
    const PlasmonReach plasmons = plasmon_reach(layers, d.omega());
    if (!plasmons.metal) return region;
    bounded = plasmons.bounded;
    // A guided root is slow in the outer media, Re(neff^2) > 0, so
    // |Im neff| < Re neff: with a metal, whose modes may have Im neff < 0
    // (a backward wave, its power flowing towards -z), the region reaches
    // as far below the axis as above.
    const double top = std::max(region.re_max, 1.01 * plasmons.reach);
    return Region{region.re_min, top, -top, top};
}

void classify(const ComplexDispersion& d, ComplexRoot& root) {
    // Each outer medium on its own: where the wave is slow (Re neff^2 >=
    // Re n^2) the field must decay away from the stack; where it is fast, its
    // phase must move away from the stack (Im g < 0), whatever its size does.
    // In a lossless medium an outgoing fast wave grows (Im g^2 = Im neff^2 > 0
    // gives Re g and Im g one sign), so a fast wave that decays there comes
    // in from that medium: a zero of the reflection seen from it, not a mode.
    // In an absorbing medium an outgoing fast wave may decay: a mode that
    // leaks into that medium.
    root.radiates_first = false;
    root.radiates_last = false;
    const Complex square = root.neff * root.neff;
    bool slow_improper = false;
    bool incoming = false;
    const auto medium = [&](Complex n_square, Complex g, bool& radiates) {
        if (!(square.re < n_square.re)) {
            slow_improper = slow_improper || !(g.re > 0.0);
        } else if (g.im < 0.0) {
            radiates = true;
        } else {
            incoming = true;
        }
    };
    medium(d.first_square(), root.roots.first, root.radiates_first);
    medium(d.last_square(), root.roots.last, root.radiates_last);
    if (slow_improper) {
        root.kind = RootKind::improper_slow;
    } else if (incoming) {
        root.kind = RootKind::incoming;
    } else if (!root.radiates_first && !root.radiates_last) {
        root.kind = RootKind::guided;
        return;
    } else if (root.beta.im > 0.0) {
        root.kind = RootKind::leaky;
        return;
    } else {
        root.kind = RootKind::improper_other;
    }
    root.radiates_first = false;
    root.radiates_last = false;
}

namespace {

// The search with one sampling of the boundaries. CountsDisagree when counts
// that should agree do not (with the usual sampling).
ComplexModes search_region(const std::vector<ComplexLayer>& layers, const ComplexDispersion& d,
                           const Region& region, Interruption& interruption, const ComplexSearchOptions& options,
                           const Sampling& sampling, std::uint64_t& evaluations) {
    const bool careful = &sampling == &careful_sampling;
    ComplexModes result{};
    result.region = region;
    BoundarySamples samples;
    const BoundaryCount whole = count_zeros(d, region, interruption, &samples, sampling);
    result.zeros_in_region = whole.zeros;
    result.count_evaluations = whole.evaluations;
    evaluations += whole.evaluations;
    if (whole.zeros < 0)
        throw InternalFailure("the count of zeros in the region is negative");
    const double resolution =
        options.resolution * std::max({std::fabs(region.re_max), std::fabs(region.im_max),
                                       std::fabs(region.im_min), 1.0});
    const RootPolish matching(layers, d.omega(), d.polarization());
    Search search(d, matching, interruption, evaluations, samples, sampling);
    std::vector<Part> parts;
    // Guided modes only: those right of the outer light lines come from the
    // lossless stack's modes when the count there confirms them (with the
    // usual sampling; a careful search subdivides everything).
    SeededBoundModes seeded;
    if (options.guided_only && !careful &&
        seeded_bound_modes(layers, d, region, whole, interruption, samples, evaluations, seeded)) {
        result.roots = seeded.roots;
        result.improper_not_located += seeded.not_located;
        for (const CountedRegion& rest : seeded.rest) parts.push_back(Part{rest.region, rest.count});
    } else {
        parts.push_back(Part{region, whole});
    }
    while (!parts.empty()) {
        const Part part = parts.back();
        parts.pop_back();
        if (part.count.zeros == 0) continue;
        const bool tiny = size_of(part.region) < resolution;
        // With guided_only, a lift whose sheet is improper in an outer
        // medium over the whole part holds no guided root: its zeros are
        // counted and left.
        std::array<bool, 4> left{};
        if (options.guided_only) {
            const bool first_fixed = !meets_branch_curve(d.first_index(), part.region);
            const bool last_fixed = !meets_branch_curve(d.last_index(), part.region);
            for (std::size_t i = 0; i < 4; ++i) {
                const Lift& lift = part.count.lifts[i];
                left[i] = lift.closed && ((first_fixed && lift.start.first.re < 0.0) ||
                                          (last_fixed && lift.start.last.re < 0.0));
            }
        }
        if (!holds_branch_point(d, part.region)) {
            bool separated = true;
            for (std::size_t i = 0; i < 4; ++i)
                separated = separated && (left[i] || (part.count.lifts[i].closed && part.count.zeros_of(i) <= 1));
            if (separated || tiny) {
                std::vector<ComplexRoot> found;
                std::int64_t not_located = 0;
                bool refined = true;
                for (std::size_t i = 0; i < 4 && refined; ++i) {
                    const std::int64_t m = part.count.zeros_of(i);
                    if (m <= 0) continue;
                    if (left[i]) {
                        not_located += m;
                        continue;
                    }
                    if (m > 1) {
                        // Zeros closer than the resolution: one root at
                        // their mean, found on the matched function where
                        // a barrier gives one.
                        if (const auto roots = search.matched_zeros(part, i, m, resolution)) {
                            for (ComplexRoot root : *roots) {
                                root.error = extent_of(part.region);
                                found.push_back(root);
                            }
                            continue;
                        }
                    }
                    std::optional<ComplexRoot> root = search.refine(part, i);
                    if (!root && tiny) root = search.cluster(part, i, m);
                    if (!root) {
                        refined = false;
                        break;
                    }
                    root->multiplicity = static_cast<target_size>(m);
                    root->error = extent_of(part.region);
                    found.push_back(*root);
                }
                if (refined) {
                    result.roots.insert(result.roots.end(), found.begin(), found.end());
                    result.improper_not_located += not_located;
                    continue;
                }
            }
        } else if (tiny) {
            if (const std::optional<ComplexRoot> root = search.unresolved(part)) {
                result.roots.push_back(*root);
                continue;
            }
        }
        if (tiny) {
            // A part at the resolution whose zeros no count round a point
            // confirms: its count took a turn from a neighbour's.
            const std::string where = neff_text(centre_of(part.region));
            if (!careful) throw CountsDisagree{"the counts of the zeros near neff = " + where + " disagree"};
            throw RefusedInput("the zeros near neff = " + where + " cannot be refined; try a smaller region");
        }
        std::optional<std::pair<Part, Part>> halves;
        try {
            halves = search.split(part);
        } catch (const Inseparable& inseparable) {
            // Zeros closer than f resolves: those of the matched function.
            bool matched = !holds_branch_point(d, part.region);
            std::vector<ComplexRoot> found;
            std::int64_t not_located = 0;
            for (std::size_t i = 0; i < 4 && matched; ++i) {
                const std::int64_t m = part.count.zeros_of(i);
                matched = part.count.lifts[i].closed;
                if (!matched || m <= 0) continue;
                if (left[i]) {
                    not_located += m;
                    continue;
                }
                const auto roots = search.matched_zeros(part, i, m, resolution);
                matched = roots.has_value();
                if (matched) found.insert(found.end(), roots->begin(), roots->end());
            }
            if (!matched) throw RefusedInput(inseparable.message);
            result.roots.insert(result.roots.end(), found.begin(), found.end());
            result.improper_not_located += not_located;
            continue;
        }
        parts.push_back(halves->first);
        parts.push_back(halves->second);
    }
    result.evaluations = evaluations;
    return result;
}

}  // namespace

ComplexModes complex_modes(const std::vector<ComplexLayer>& layers, double omega,
                           Polarization polarization, const Region& region, Interruption interruption,
                           ComplexSearchOptions options) {
    const ComplexDispersion d(layers, omega, polarization);
    std::uint64_t evaluations = 0;
    ComplexModes result{};
    try {
        result = search_region(layers, d, region, interruption, options, usual_sampling, evaluations);
    } catch (const CountsDisagree&) {
        // A turn of the phase was missed somewhere: every count again,
        // sampled carefully.
        try {
            result = search_region(layers, d, region, interruption, options, careful_sampling, evaluations);
        } catch (const CountsDisagree& disagreement) {
            throw RefusedInput(disagreement.message + "; try a smaller region");
        }
    }
    // The located roots' last digits and imaginary parts, in neff itself.
    evaluations += polish_roots(layers, d, region, result.roots, interruption);
    std::sort(result.roots.begin(), result.roots.end(), [](const ComplexRoot& a, const ComplexRoot& b) {
        return a.neff.re > b.neff.re || (a.neff.re == b.neff.re && a.neff.im < b.neff.im);
    });
    if (options.exact_lossless && d.lossless()) use_real_guided_modes(layers, d, region, result.roots);
    result.evaluations = evaluations;
    return result;
}

}  // namespace ondulo
