#include "argument_principle.hpp"

#include <cmath>
#include <string>

namespace ondulo {
namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double largest_phase_step = pi / 4;
constexpr double smallest_step = 0x1p-44;  // of an edge
constexpr double first_step = 1.0 / 16;
constexpr double largest_step = 1.0 / 8;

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

std::string neff_text(Complex neff) {
    return std::to_string(neff.re) + (neff.im < 0 ? " - " : " + ") + std::to_string(std::fabs(neff.im)) + "i";
}

void check_value(const ScaledComplex& f, Complex neff) {
    if (!finite(f.value) || !std::isfinite(f.exponent))
        throw InternalFailure("the dispersion function is not finite at neff = " + neff_text(neff));
    if (is_zero(f.value))
        throw ZeroOnBoundary("a mode lies on the boundary of the region, at neff = " +
                             neff_text(neff) + "; move the region's edges");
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

// The four lifts at once: they follow the same path in neff with the roots
// of one continued pair, signs apart, so each sample needs the inner
// layers' matrix once. A step is taken when it suits all four.
std::array<Lift, 4> trace(const ComplexDispersion& dispersion, const std::array<Complex, 4>& corners,
                          const OuterRoots& start, Interruption& interruption,
                          std::uint64_t& evaluations) {
    OuterRoots roots = start;
    std::array<ScaledComplex, 4> f{};
    std::array<double, 4> phase{};
    {
        const ComplexDispersion::Transfer m = dispersion.transfer(corners[0] * corners[0]);
        for (std::size_t i = 0; i < 4; ++i) {
            f[i] = dispersion.value(m, with_signs(roots, i));
            check_value(f[i], corners[0]);
        }
        ++evaluations;
    }
    for (std::size_t edge = 0; edge < 4; ++edge) {
        const Complex a = corners[edge];
        const Complex b = corners[(edge + 1) % 4];
        double t = 0.0;
        double step = first_step;
        while (t < 1.0) {
            const double next_t = step >= 1.0 - t ? 1.0 : t + step;
            const Complex here = lerp(a, b, t);
            const Complex neff = lerp(a, b, next_t);
            const OuterRoots next_roots = nearest_roots(dispersion, neff, roots);
            bool accepted = small_moves(roots, next_roots) &&
                            dispersion.phase_travel(here * here, neff * neff) <= largest_phase_step;
            std::array<ScaledComplex, 4> next_f{};
            std::array<double, 4> phase_step{};
            if (accepted) {
                interruption.advance(8);
                ++evaluations;
                const ComplexDispersion::Transfer m = dispersion.transfer(neff * neff);
                for (std::size_t i = 0; i < 4 && accepted; ++i) {
                    next_f[i] = dispersion.value(m, with_signs(next_roots, i));
                    check_value(next_f[i], neff);
                    const Complex rho = ratio(next_f[i], f[i]);
                    phase_step[i] = std::atan2(rho.im, rho.re);
                    accepted = std::fabs(phase_step[i]) <= largest_phase_step &&
                               modulus(rho - from_real(1.0)) <= 1.0;
                }
            }
            if (!accepted) {
                step *= 0.5;
                if (step < smallest_step)
                    throw ZeroOnBoundary(
                        "a mode or a branch point (neff = an outer index) lies on or within "
                        "rounding of the boundary of the region, near neff = " +
                        neff_text(neff) + "; move the region's edges");
                continue;
            }
            for (std::size_t i = 0; i < 4; ++i) phase[i] += phase_step[i];
            roots = next_roots;
            f = next_f;
            t = next_t;
            step = std::min(2.0 * step, largest_step);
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
                                     neff_text(lerp(from, to, next_t)));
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

BoundaryCount count_zeros(const ComplexDispersion& dispersion, const Region& region,
                          Interruption& interruption) {
    if (!(std::isfinite(region.re_min) && std::isfinite(region.re_max) &&
          std::isfinite(region.im_min) && std::isfinite(region.im_max)))
        throw RefusedInput("the region's bounds must be finite");
    if (!(region.re_min < region.re_max && region.im_min < region.im_max))
        throw RefusedInput("the region must have re_min < re_max and im_min < im_max");
    if (!(region.re_min > 0.0))
        throw RefusedInput("the region must lie at Re neff > 0 (re_min > 0): neff and -neff are one mode");
    const std::array<Complex, 4> corners{Complex{region.re_min, region.im_min},
                                         Complex{region.re_max, region.im_min},
                                         Complex{region.re_max, region.im_max},
                                         Complex{region.re_min, region.im_max}};
    const Complex square = corners[0] * corners[0];
    const Complex first = csqrt(dispersion.first_radicand(square));
    const Complex last = csqrt(dispersion.last_radicand(square));
    BoundaryCount result{};
    std::uint64_t evaluations = 0;
    result.lifts = trace(dispersion, corners, OuterRoots{first, last}, interruption, evaluations);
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
