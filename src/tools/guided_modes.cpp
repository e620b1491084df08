#include "guided_modes.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "errors.hpp"
#include "mode_count.hpp"
#include "target.hpp"

namespace ondulo {

namespace {

constexpr double pi = 3.14159265358979323846;

// One evaluation: beta, the end angle there and the zero count it gives.
struct Sample {
    double beta;
    EndAngle angle;
    target_size zeros;
};

// One count, reported to `interruption` as the work of one unit per layer.
Sample sample_at(const ModeCounter& counter, double beta, Interruption& interruption,
                 std::uint64_t cost) {
    const EndAngle angle = counter.end_angle(beta);
    interruption.advance(cost);
    return Sample{beta, angle, angle.zeros()};
}

// The angle of the decaying solution at the last interface minus the angle of
// the field that decays into the last medium, minus m half turns, both angles
// taken in one fixed scale `reference` instead of the last medium's own p*gamma.
// In a fixed scale the first angle grows strictly as beta falls (the Pruefer
// angle of a Sturm-Liouville problem grows with the eigenvalue -beta^2), and
// the second falls (tan = -reference/(p*gamma)); so the difference falls
// strictly with beta and is zero exactly at mode m. Its sign is the same test
// as the zero count: positive where the count exceeds m.
double mismatch(const Sample& x, target_size m, double reference) {
    const double r = x.angle.scale / reference;
    const double s = x.angle.s;
    const double c = x.angle.c;
    // (s, c*r) against (1, -r): the angle between them, in (-pi, pi/2).
    const double rest = std::atan2(-r * (s + c), s - c * r * r);
    const double whole = x.angle.half_turns >= m ? static_cast<double>(x.angle.half_turns - m)
                                                 : -static_cast<double>(m - x.angle.half_turns);
    return whole * pi + rest;
}

// Mode m alone lies in (below.beta, above.beta]: below has more than m zeros,
// above at most m. Secant steps through the two latest samples, kept inside
// the bracket, narrow it; a step that would land within two ulps of the latest
// sample goes two ulps past it instead, so that once the estimate is that
// close the bracket closes from both sides. Whenever three steps in a row have
// not halved the bracket, the next one bisects. The search ends when no double
// lies between the ends; the end with the smaller mismatch is the result.
double refine(const ModeCounter& counter, Sample below, Sample above, target_size m,
              Interruption& interruption, std::uint64_t cost) {
    const double reference = counter.last_scale(below.beta + 0.5 * (above.beta - below.beta));
    double g_below = mismatch(below, m, reference);
    double g_above = mismatch(above, m, reference);
    // The two latest samples, oldest first.
    double x0 = below.beta;
    double g0 = g_below;
    double x1 = above.beta;
    double g1 = g_above;
    int slow_steps = 0;
    bool bisect = false;
    double width_mark = above.beta - below.beta;
    for (;;) {
        const double middle = below.beta + 0.5 * (above.beta - below.beta);
        if (!(middle > below.beta && middle < above.beta)) break;
        double x = middle;
        if (!bisect && g1 != g0) {
            double guess = x1 - g1 * ((x1 - x0) / (g1 - g0));
            const double nudge = 2.0 * (std::nextafter(x1, guess) - x1);
            if (std::fabs(guess - x1) < std::fabs(nudge)) guess = x1 + nudge;
            if (guess > below.beta && guess < above.beta) x = guess;
        }
        const Sample next = sample_at(counter, x, interruption, cost);
        const double g = mismatch(next, m, reference);
        if (next.zeros > m) {
            below = next;
            g_below = g;
        } else {
            above = next;
            g_above = g;
        }
        x0 = x1;
        g0 = g1;
        x1 = x;
        g1 = g;
        const double width = above.beta - below.beta;
        if (bisect || width <= 0.5 * width_mark) {
            width_mark = width;
            slow_steps = 0;
            bisect = false;
        } else if (++slow_steps >= 3) {
            bisect = true;
        }
    }
    return std::fabs(g_below) < std::fabs(g_above) ? below.beta : above.beta;
}

// Every guided mode of the prepared stack; `cost` is its number of layers.
std::vector<GuidedMode> modes_of(const ModeCounter& counter, double omega, std::uint64_t cost,
                                 Interruption& interruption, target_size max_modes) {
    std::vector<GuidedMode> modes;
    const double lowest =
        std::nextafter(counter.light_line(), std::numeric_limits<double>::infinity());
    if (!(lowest < counter.ceiling())) return modes;

    // The count refuses totals that a 32-bit size_t cannot hold.
    const target_size total = counter.count(lowest);
    if (total == 0) return modes;
    if (total > max_modes) {
        throw RefusedInput(
            "argument 'max_modes': the stack has " + std::to_string(total) +
            " guided modes, more than max_modes=" + std::to_string(max_modes) +
            "; pass max_modes=" + std::to_string(total) +
            " or more to compute them all");
    }
    try {
        modes.reserve(total);
    } catch (const std::bad_alloc&) {
        throw OutOfMemory("cannot allocate the " + std::to_string(total) + " guided modes (" +
                          std::to_string(std::uint64_t{total} * sizeof(GuidedMode)) + " bytes)");
    }
    const Sample bottom = sample_at(counter, lowest, interruption, cost);
    const Sample top = sample_at(counter, counter.ceiling(), interruption, cost);

    // Depth first, upper half first, so that the modes come out largest first.
    // An interval holds the modes with beta in (lower.beta, upper.beta].
    struct Interval {
        Sample lower;
        Sample upper;
    };
    std::vector<Interval> pending{{bottom, top}};
    while (!pending.empty()) {
        const Interval span = pending.back();
        pending.pop_back();
        const target_size inside = span.lower.zeros - span.upper.zeros;
        if (inside == 0) continue;
        if (inside == 1) {
            const double beta =
                refine(counter, span.lower, span.upper, span.upper.zeros, interruption, cost);
            modes.push_back(GuidedMode{beta, beta / omega});
            continue;
        }
        const double middle = span.lower.beta + 0.5 * (span.upper.beta - span.lower.beta);
        if (!(middle > span.lower.beta && middle < span.upper.beta)) {
            // Closer together than adjacent doubles: one entry each.
            for (target_size i = 0; i < inside; ++i) {
                modes.push_back(GuidedMode{span.upper.beta, span.upper.beta / omega});
            }
            continue;
        }
        Sample split = sample_at(counter, middle, interruption, cost);
        // The count cannot fall as beta falls; rounding next to a mode is kept
        // from making it look so.
        split.zeros = std::clamp(split.zeros, span.upper.zeros, span.lower.zeros);
        pending.push_back(Interval{span.lower, split});
        pending.push_back(Interval{split, span.upper});
    }
    return modes;
}

}  // namespace

std::vector<GuidedMode> guided_modes(const std::vector<Layer>& layers, double omega,
                                     Polarization polarization, Interruption interruption,
                                     target_size max_modes) {
    const ModeCounter counter(layers, omega, polarization);
    return modes_of(counter, omega, layers.size(), interruption, max_modes);
}

std::vector<GuidedMode> guided_modes(const std::vector<DiagonalLayer>& layers, double omega,
                                     Polarization polarization, Interruption interruption,
                                     target_size max_modes) {
    const ModeCounter counter(layers, omega, polarization);
    return modes_of(counter, omega, layers.size(), interruption, max_modes);
}

}  // namespace ondulo
