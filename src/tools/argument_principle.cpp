#include "argument_principle.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace ondulo {
namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double smallest_step = 0x1p-44;  // of an edge

double modulus(Complex z) { return std::hypot(z.re, z.im); }

Complex lerp(Complex a, Complex b, double t) {
    if (t == 1.0) return b;
    return Complex{a.re + (b.re - a.re) * t, a.im + (b.im - a.im) * t};
}

Complex nearest_root(Complex radicand, Complex near) {
    const Complex root = csqrt(radicand);
    return root.re * near.re + root.im * near.im < 0.0 ? -root : root;
}

// A root may move by a quarter of its size in one step: it then cannot have
// passed round a branch point, where the two signs meet.
bool small_move(Complex from, Complex to) {
    const double size = std::max(modulus(from), modulus(to));
    return size > 0.0 && modulus(to - from) <= 0.25 * size;
}

bool small_moves(const OuterRoots& from, const OuterRoots& to) {
    return small_move(from.first, to.first) && small_move(from.last, to.last);
}

bool finite(Complex z) { return std::isfinite(z.re) && std::isfinite(z.im); }

std::string short_number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.7g", value);
    return text;
}

}  // namespace

std::string neff_text(Complex neff) {
    return short_number(neff.re) + (std::signbit(neff.im) ? " - " : " + ") + short_number(std::fabs(neff.im)) +
           "i";
}

namespace {

void check_value(const ScaledComplex& f, Complex neff) {
    if (!finite(f.value) || !std::isfinite(f.exponent))
        throw InternalFailure("the dispersion function is not finite at neff = " + neff_text(neff));
    if (is_zero(f.value))
        throw ZeroOnBoundary("a mode lies on the boundary of the region, at neff = " +
                             neff_text(neff) + "; move the region's edges",
                             neff);
}

// f_new / f_old.
Complex ratio(const ScaledComplex& f_new, const ScaledComplex& f_old) {
    const double shift = std::max(-700.0, std::min(700.0, f_new.exponent - f_old.exponent));
    const Complex quotient = f_new.value / f_old.value;
    const double scale = std::exp(shift);
    return Complex{quotient.re * scale, quotient.im * scale};
}

// The four sign choices of the outer roots, in the order of the lifts.
constexpr std::array<std::array<double, 2>, 4> signs{{{1.0, 1.0}, {-1.0, 1.0}, {1.0, -1.0}, {-1.0, -1.0}}};

OuterRoots with_signs(const OuterRoots& roots, std::size_t lift) {
    return OuterRoots{roots.first * from_real(signs[lift][0]), roots.last * from_real(signs[lift][1])};
}

// The inner layers' matrix at neff: stored, or computed (and stored).
ComplexDispersion::Transfer matrix_at(const ComplexDispersion& dispersion, Complex a, Complex b,
                                      Complex neff, BoundarySamples* samples,
                                      Interruption& interruption, std::uint64_t& evaluations) {
    if (samples != nullptr)
        if (const ComplexDispersion::Transfer* stored = samples->find(neff)) return *stored;
    interruption.advance(dispersion.evaluation_cost());
    ++evaluations;
    const ComplexDispersion::Transfer m = dispersion.transfer(neff * neff);
    if (samples != nullptr) samples->add(a, b, neff, m);
    return m;
}

// The four lifts at once: they follow the same path in neff with the roots
// of one continued pair, signs apart, so each sample needs the inner
// layers' matrix once. A step is taken when it suits all four. Where stored
// samples lie on an edge, the next one is tried first from a stored sample
// (however far it is: the tests below decide), then, if it is within the
// step, the next stored one; new samples are taken only where those fail.
std::array<Lift, 4> trace(const ComplexDispersion& dispersion, const std::array<Complex, 4>& corners,
                          const OuterRoots& start, Interruption& interruption,
                          std::uint64_t& evaluations, BoundarySamples* samples, const Sampling& sampling) {
    OuterRoots roots = start;
    std::array<ScaledComplex, 4> f{};
    std::array<double, 4> phase{};
    {
        const ComplexDispersion::Transfer m =
            matrix_at(dispersion, corners[0], corners[1], corners[0], samples, interruption, evaluations);
        for (std::size_t i = 0; i < 4; ++i) {
            f[i] = dispersion.value(m, with_signs(roots, i));
            check_value(f[i], corners[0]);
        }
    }
    for (std::size_t edge = 0; edge < 4; ++edge) {
        const Complex a = corners[edge];
        const Complex b = corners[(edge + 1) % 4];
        const std::vector<double> stored = samples != nullptr ? samples->inside(a, b) : std::vector<double>{};
        std::size_t next_stored = 0;
        bool at_stored = true;  // the corners are stored once computed
        double t = 0.0;
        double step = sampling.first_step;
        while (t < 1.0) {
            while (next_stored < stored.size() && stored[next_stored] <= t) ++next_stored;
            const double stored_t = next_stored < stored.size() ? stored[next_stored] : 1.0;
            // From a stored sample to the next one (or to the corner) costs
            // no evaluation: try it first, whatever its length.
            const bool within = stored_t <= t + step;
            const bool try_stored = samples != nullptr && (at_stored || within);
            const bool far = try_stored && !within;  // beyond the step
            double next_t = step >= 1.0 - t ? 1.0 : t + step;
            if (try_stored) next_t = stored_t;
            const Complex here = lerp(a, b, t);
            const Complex neff = lerp(a, b, next_t);
            const OuterRoots next_roots = nearest_roots(dispersion, neff, roots);
            bool accepted = small_moves(roots, next_roots) &&
                            dispersion.phase_travel(here * here, neff * neff) <= sampling.largest_phase_step;
            std::array<ScaledComplex, 4> next_f{};
            std::array<double, 4> phase_step{};
            if (accepted && far && samples->find(neff) == nullptr)
                accepted = false;  // a corner not yet computed: only within the step
            if (accepted) {
                const ComplexDispersion::Transfer m =
                    matrix_at(dispersion, a, b, neff, samples, interruption, evaluations);
                for (std::size_t i = 0; i < 4 && accepted; ++i) {
                    next_f[i] = dispersion.value(m, with_signs(next_roots, i));
                    check_value(next_f[i], neff);
                    const Complex rho = ratio(next_f[i], f[i]);
                    phase_step[i] = std::atan2(rho.im, rho.re);
                    accepted = std::fabs(phase_step[i]) <= sampling.largest_phase_step &&
                               modulus(rho - from_real(1.0)) <= sampling.largest_ratio_change;
                }
            }
            if (!accepted) {
                if (far) {
                    at_stored = false;  // too far: step from here as usual
                    continue;
                }
                at_stored = false;
                step *= 0.5;
                if (step < smallest_step)
                    throw ZeroOnBoundary(
                        "a mode or a branch point (neff = an outer index) lies on or within "
                        "rounding of the boundary of the region, near neff = " +
                        neff_text(neff) + "; move the region's edges",
                        here);
                continue;
            }
            for (std::size_t i = 0; i < 4; ++i) phase[i] += phase_step[i];
            roots = next_roots;
            f = next_f;
            at_stored = try_stored;
            if (!far) step = std::min(2.0 * step, sampling.largest_step);
            t = next_t;
        }
    }
    const bool closed = modulus(roots.first - start.first) < modulus(roots.first + start.first) &&
                        modulus(roots.last - start.last) < modulus(roots.last + start.last);
    std::array<Lift, 4> lifts{};
    for (std::size_t i = 0; i < 4; ++i)
        lifts[i] = Lift{with_signs(start, i), with_signs(roots, i), phase[i], closed};
    return lifts;
}

}  // namespace

OuterRoots nearest_roots(const ComplexDispersion& dispersion, Complex neff, const OuterRoots& near) {
    const Complex square = neff * neff;
    return OuterRoots{nearest_root(dispersion.first_radicand(square), near.first),
                      nearest_root(dispersion.last_radicand(square), near.last)};
}

OuterRoots continue_roots(const ComplexDispersion& dispersion, Complex from, const OuterRoots& roots,
                          Complex to) {
    OuterRoots current = roots;
    double t = 0.0;
    double step = 0.25;
    while (t < 1.0) {
        const double next_t = step >= 1.0 - t ? 1.0 : t + step;
        const OuterRoots next = nearest_roots(dispersion, lerp(from, to, next_t), current);
        if (!small_moves(current, next)) {
            step *= 0.5;
            if (step < smallest_step)
                throw ZeroOnBoundary("a branch point (neff = an outer index) lies on the path near neff = " +
                                         neff_text(lerp(from, to, next_t)),
                                     lerp(from, to, t));
            continue;
        }
        current = next;
        t = next_t;
        step = std::min(2.0 * step, 0.25);
    }
    return current;
}

std::int64_t BoundaryCount::zeros_of(std::size_t i) const {
    return static_cast<std::int64_t>(std::llround(lifts[i].phase / (2 * pi)));
}

bool holds_branch_point(const ComplexDispersion& dispersion, const Region& region) {
    const auto inside = [&](Complex n) {
        return n.re >= region.re_min && n.re <= region.re_max && n.im >= region.im_min &&
               n.im <= region.im_max;
    };
    return inside(dispersion.first_index()) || inside(dispersion.last_index());
}

const ComplexDispersion::Transfer* BoundarySamples::find(Complex neff) const {
    const auto row = rows_.find(neff.im);
    if (row != rows_.end()) {
        const auto point = row->second.find(neff.re);
        if (point != row->second.end()) return &point->second;
    }
    const auto column = columns_.find(neff.re);
    if (column != columns_.end()) {
        const auto point = column->second.find(neff.im);
        if (point != column->second.end()) return &point->second;
    }
    return nullptr;
}

void BoundarySamples::add(Complex a, Complex b, Complex neff, const ComplexDispersion::Transfer& matrix) {
    // A corner lies on two edges: keep it on both lines.
    if (a.im == b.im || neff.im == a.im || neff.im == b.im) rows_[neff.im].emplace(neff.re, matrix);
    if (a.re == b.re || neff.re == a.re || neff.re == b.re) columns_[neff.re].emplace(neff.im, matrix);
}

std::vector<double> BoundarySamples::inside(Complex a, Complex b) const {
    std::vector<double> ts;
    const bool horizontal = a.im == b.im;
    const auto& lines = horizontal ? rows_ : columns_;
    const auto line = lines.find(horizontal ? a.im : a.re);
    if (line == lines.end()) return ts;
    const double from = horizontal ? a.re : a.im;
    const double to = horizontal ? b.re : b.im;
    const auto lo = line->second.upper_bound(std::min(from, to));
    const auto hi = line->second.lower_bound(std::max(from, to));
    for (auto point = lo; point != hi; ++point) {
        // Only fractions that map back onto the stored point exactly.
        const double t = (point->first - from) / (to - from);
        const Complex there = lerp(a, b, t);
        if ((horizontal ? there.re : there.im) == point->first && t > 0.0 && t < 1.0) ts.push_back(t);
    }
    std::sort(ts.begin(), ts.end());
    return ts;
}

namespace {

// Round a zero at its centre, f of a square turns by less than pi/4 over a
// quarter of an edge (atan(1/2) at most) and |rho - 1| is at most 1/2: steps
// of a quarter edge from the start, halved where the tests ask for it as
// anywhere else, take 16 samples for a simple zero.
constexpr Sampling confirming_sampling{1.0 / 4, 1.0 / 4, pi / 4, 1.0};

// The count of zeros_near in the square of one half-side.
std::optional<std::int64_t> zeros_in_square(const ComplexDispersion& dispersion, Complex neff,
                                            const OuterRoots& roots, double half_side,
                                            Interruption& interruption, std::uint64_t& evaluations) {
    const Region square{neff.re - half_side, neff.re + half_side, neff.im - half_side, neff.im + half_side};
    if (!(square.re_min > 0.0 && square.re_min < neff.re && neff.re < square.re_max &&
          square.im_min < neff.im && neff.im < square.im_max))
        return std::nullopt;
    const std::array<Complex, 4> corners{Complex{square.re_min, square.im_min},
                                         Complex{square.re_max, square.im_min},
                                         Complex{square.re_max, square.im_max},
                                         Complex{square.re_min, square.im_max}};
    std::array<Lift, 4> lifts{};
    try {
        // Lift 0 starts on the sheet of `roots`.
        const OuterRoots start = continue_roots(dispersion, neff, roots, corners[0]);
        lifts = trace(dispersion, corners, start, interruption, evaluations, nullptr, confirming_sampling);
    } catch (const ZeroOnBoundary&) {
        return std::nullopt;
    }
    const auto whole_turns = [](double phase) -> std::optional<std::int64_t> {
        const double turns = phase / (2 * pi);
        const double whole = std::nearbyint(turns);
        if (!(std::fabs(turns - whole) < 0.05)) return std::nullopt;
        return static_cast<std::int64_t>(whole);
    };
    if (holds_branch_point(dispersion, square))
        return whole_turns(lifts[0].phase + lifts[1].phase + lifts[2].phase + lifts[3].phase);
    if (!lifts[0].closed) return std::nullopt;
    return whole_turns(lifts[0].phase);
}

}  // namespace

std::optional<std::int64_t> zeros_near(const ComplexDispersion& dispersion, Complex neff,
                                       const OuterRoots& roots, double least,
                                       Interruption& interruption, std::uint64_t& evaluations) {
    const double scale = std::max(modulus(neff), 1.0);
    for (double relative : {1e-9, 1e-7, 1e-5}) {
        const std::optional<std::int64_t> zeros = zeros_in_square(
            dispersion, neff, roots, std::max(least, relative * scale), interruption, evaluations);
        if (zeros) return zeros;
    }
    return std::nullopt;
}

BoundaryCount count_zeros(const ComplexDispersion& dispersion, const Region& region,
                          Interruption& interruption, BoundarySamples* samples, const Sampling& sampling) {
    if (!(std::isfinite(region.re_min) && std::isfinite(region.re_max) &&
          std::isfinite(region.im_min) && std::isfinite(region.im_max)))
        throw RefusedInput("the region's bounds must be finite");
    if (!(region.re_min < region.re_max && region.im_min < region.im_max))
        throw RefusedInput("the region must have re_min < re_max and im_min < im_max");
    if (!(region.re_min > 0.0))
        throw RefusedInput("the region must lie at Re neff > 0 (re_min > 0): neff and -neff are one mode");
    // No mode lies that far out, and the function overflows there.
    const double reach = 1e6 * std::max(dispersion.largest_modulus(), 1.0);
    const double farthest = std::max({region.re_max, std::fabs(region.im_min), std::fabs(region.im_max)});
    if (!(farthest <= reach))
        throw RefusedInput("the region reaches |neff| = " + short_number(farthest) + ", beyond 1e6 times the "
                           "largest |n| of the stack (" + short_number(reach) + "), where no mode lies");
    const std::array<Complex, 4> corners{Complex{region.re_min, region.im_min},
                                         Complex{region.re_max, region.im_min},
                                         Complex{region.re_max, region.im_max},
                                         Complex{region.re_min, region.im_max}};
    const Complex square = corners[0] * corners[0];
    const Complex first = csqrt(dispersion.first_radicand(square));
    const Complex last = csqrt(dispersion.last_radicand(square));
    BoundaryCount result{};
    std::uint64_t evaluations = 0;
    result.lifts =
        trace(dispersion, corners, OuterRoots{first, last}, interruption, evaluations, samples, sampling);
    double phase = 0.0;
    for (const Lift& lift : result.lifts) phase += lift.phase;
    const double turns = phase / (2 * pi);
    const double whole = std::nearbyint(turns);
    if (!(std::fabs(turns - whole) < 0.05))
        throw InternalFailure("the phase of the dispersion function round the region is not a "
                              "whole number of turns (" + std::to_string(turns) + ")");
    result.zeros = static_cast<std::int64_t>(whole);
    result.evaluations = evaluations;
    return result;
}

}  // namespace ondulo
