#include "root_polish.hpp"

#include <algorithm>
#include <cmath>

#include "scaled_layer_matrix.hpp"

namespace ondulo {
namespace {

constexpr double ln2 = 0.69314718056994530942;
constexpr double epsilon = 0x1p-52;

double modulus(Complex z) { return std::hypot(z.re, z.im); }
bool finite(Complex z) { return std::isfinite(z.re) && std::isfinite(z.im); }

// The principal square root with both parts to relative precision: the
// small part is always the quotient y / (2t), never a cosine near pi/2, so
// sqrt(-a + i e) gives e / (2 sqrt(a)) however small e is.
Complex square_root(Complex z) {
    const double r = std::hypot(z.re, z.im);
    const double t = std::sqrt(0.5 * (r + std::fabs(z.re)));
    if (t == 0.0) return Complex{0.0, z.im};
    if (z.re >= 0.0) return Complex{t, z.im / (2.0 * t)};
    return Complex{std::fabs(z.im) / (2.0 * t), std::copysign(t, z.im)};
}

// n^2 - neff^2 as (n - neff)(n + neff): no cancellation of the squares near
// neff = n, and an imaginary part relative to Im neff and Im n.
Complex radicand(Complex n, Complex neff) { return (n - neff) * (n + neff); }

// The layer's wave number k (k^2 = q) with Im k >= 0, so that e^{2ikD} stays
// within the unit disc. It moves continuously through q < 0.
Complex upward_wave_number(Complex q) {
    const Complex k = square_root(q);
    if (k.im < 0.0 || (k.im == 0.0 && k.re < 0.0)) return -k;
    return k;
}

bool same_sign(Complex expected, Complex got) { return modulus(expected - got) <= modulus(expected + got); }

// (u, p u') times e^{exponent}.
struct State {
    Complex u;
    Complex v;
    double exponent;
};

void rescale(State& s) {
    const double largest = std::max(std::max(std::fabs(s.u.re), std::fabs(s.u.im)),
                                    std::max(std::fabs(s.v.re), std::fabs(s.v.im)));
    if (!(largest > 0.0) || !std::isfinite(largest)) return;
    if (largest <= 0x1p64 && largest >= 0x1p-64) return;
    int power = 0;
    std::frexp(largest, &power);
    const Complex factor = from_real(std::ldexp(1.0, -power));
    s.u = s.u * factor;
    s.v = s.v * factor;
    s.exponent += power * ln2;
}


}  // namespace

RootPolish::RootPolish(const std::vector<ComplexLayer>& layers, double omega, Polarization polarization)
    : omega_(omega) {
    const bool tm = is_tm(polarization);
    media_.reserve(layers.size());
    for (std::size_t j = 0; j < layers.size(); ++j) {
        const Complex n = layers[j].n;
        const Complex square = n * n;
        const Complex weight = tm ? from_real(1.0) / square : from_real(1.0);
        const Complex inverse = tm ? square : from_real(1.0);
        const bool outer = j == 0 || j + 1 == layers.size();
        media_.push_back(Medium{n, square, weight, inverse, outer ? 0.0 : omega * layers[j].d});
    }
}

OuterRoots RootPolish::roots_at(Complex neff, const OuterRoots& near) const {
    Complex first = square_root(radicand(neff, media_.front().n));
    Complex last = square_root(radicand(neff, media_.back().n));
    if (!same_sign(near.first, first)) first = -first;
    if (!same_sign(near.last, last)) last = -last;
    return OuterRoots{first, last};
}

std::size_t RootPolish::barrier_at(Complex neff) const {
    std::size_t chosen = 0;
    double strongest = 1.0;
    for (std::size_t j = 1; j + 1 < media_.size(); ++j) {
        const Complex k = upward_wave_number(radicand(media_[j].n, neff));
        const double attenuation = k.im * media_[j].depth;
        if (attenuation > strongest) {
            strongest = attenuation;
            chosen = j;
        }
    }
    return chosen;
}

ScaledComplex RootPolish::value(Complex neff, const OuterRoots& roots, std::size_t barrier) const {
    const Matching m = match(neff, roots, barrier);
    return ScaledComplex{m.below * m.above - m.coupling, m.below_exponent + m.above_exponent};
}

ScaledComplex RootPolish::value_over(Complex neff, const OuterRoots& roots, std::size_t barrier,
                                     Side side) const {
    const Matching m = match(neff, roots, barrier);
    if (side == Side::below) return ScaledComplex{m.above - m.coupling / m.below, m.above_exponent};
    if (side == Side::above) return ScaledComplex{m.below - m.coupling / m.above, m.below_exponent};
    return ScaledComplex{m.below * m.above - m.coupling, m.below_exponent + m.above_exponent};
}

RootPolish::Matching RootPolish::match(Complex neff, const OuterRoots& roots, std::size_t barrier) const {
    const std::size_t last = media_.size() - 1;
    // From the first medium, u = e^{g X}: (1, p g) on its interface, carried up.
    State below{from_real(1.0), media_.front().weight * roots.first, 0.0};
    const std::size_t top = barrier == 0 ? last : barrier;
    for (std::size_t j = 1; j < top; ++j) {
        const Medium& m = media_[j];
        if (m.depth == 0.0) continue;
        const Complex q = radicand(m.n, neff);
        const ScaledMatrix t = scaled_layer_matrix(upward_wave_number(q), m.depth);
        const Complex upper = t.sine_over * m.inverse;
        const Complex lower = m.weight * q * t.sine_over;
        below = State{t.cosine * below.u + upper * below.v, t.cosine * below.v - lower * below.u,
                      below.exponent + t.exponent};
        rescale(below);
    }
    // From the last medium, u = e^{-g (X - X_last)}: (1, -p g) on its
    // interface, carried down (the inverse matrices).
    State above{from_real(1.0), -(media_.back().weight * roots.last), 0.0};
    if (barrier == 0) {
        // u1 v2 - v1 u2 = -(p g_last u1 + v1): the first factor alone.
        return Matching{-(media_.back().weight * roots.last * below.u + below.v), from_real(1.0),
                        complex_zero, below.exponent, 0.0};
    }
    for (std::size_t j = last - 1; j > barrier; --j) {
        const Medium& m = media_[j];
        if (m.depth == 0.0) continue;
        const Complex q = radicand(m.n, neff);
        const ScaledMatrix t = scaled_layer_matrix(upward_wave_number(q), m.depth);
        const Complex upper = t.sine_over * m.inverse;
        const Complex lower = m.weight * q * t.sine_over;
        above = State{t.cosine * above.u - upper * above.v, t.cosine * above.v + lower * above.u,
                      above.exponent + t.exponent};
        rescale(above);
    }
    const Medium& m = media_[barrier];
    const Complex k = upward_wave_number(radicand(m.n, neff));
    const Complex wave = plus_i * k * m.weight;  // K = i k p
    const Complex phi = k * from_real(m.depth);
    const double decay = std::exp(-2.0 * phi.im);
    const Complex counter{decay * std::cos(2.0 * phi.re), decay * std::sin(2.0 * phi.re)};  // e^{2ikD}
    const Complex from_below = wave * below.u - below.v;
    const Complex from_above = wave * above.u + above.v;
    const Complex cross = (wave * below.u + below.v) * (wave * above.u - above.v) * counter;
    return Matching{from_below, from_above, cross, below.exponent, above.exponent};
}

std::uint64_t RootPolish::polish(ComplexRoot& root, const ComplexDispersion& dispersion, const Region& region,
                                 double neighbour) const {
    if (root.multiplicity != 1) return 0;
    const double size = modulus(root.neff);
    // Near a branch point the sheet of a step is not certain.
    if (!(modulus(root.roots.first) > 1e-6 * size && modulus(root.roots.last) > 1e-6 * size)) return 0;
    const std::size_t barrier = barrier_at(root.neff);
    OuterRoots roots = roots_at(root.neff, root.roots);
    std::uint64_t evaluations = 1;
    // G = P Q - C: near a mode behind a barrier one of P, Q is small (the
    // mode of the guide without the far side) and C tiny. The function
    // stepped on is G over the other, larger factor: its imaginary part is
    // then the small factor's, carried relatively, minus C's, and not the sum
    // of two products in which a rounding of the real parts of size 1e-16
    // would bury it (as it would below Im neff ~ 1e-31).
    const Matching first = match(root.neff, roots, barrier);
    Side side = Side::none;
    if (barrier != 0) {
        const double below = std::log(modulus(first.below)) + first.below_exponent;
        const double above = std::log(modulus(first.above)) + first.above_exponent;
        side = below >= above ? Side::below : Side::above;
        if (!std::isfinite(std::max(below, above))) side = Side::none;
    }
    const ScaledComplex start = value_over(root.neff, roots, barrier, side);
    const double scale = start.exponent;
    // G in units of e^{scale}.
    auto at = [&](Complex neff, const OuterRoots& sheet) {
        ++evaluations;
        const ScaledComplex g = value_over(neff, sheet, barrier, side);
        const double shift = std::max(-700.0, std::min(700.0, g.exponent - scale));
        return g.value * from_real(std::exp(shift));
    };
    // The slope is taken where the steps start and again after each step
    // that still moves Im neff by more than 1e-6 of itself (the steps start
    // within rounding of the root, so Re neff settles at once). The rounding of G at a nearly real root is mostly a
    // real error of a real function, and moves the steps along the real axis
    // only as long as the slope has the right phase: any error in its phase
    // turns that real noise (1e-16 |neff|) into an imaginary one. So the
    // slope is two central differences extrapolated (Richardson), whose
    // truncation error is O(h^4), and it is taken again while Im neff is
    // still off (an error there tilts the slope, and each step then shrinks
    // the error of a tiny Im neff by a factor near 1e-8 only).
    const double h = std::min(1e-8 * std::max(size, 1e-3), 0.05 * neighbour);
    const auto slope_at = [&](Complex neff, const OuterRoots& sheet) {
        const auto difference = [&](double step) {
            const Complex ahead = neff + from_real(step);
            const Complex behind = neff - from_real(step);
            return (at(ahead, roots_at(ahead, sheet)) - at(behind, roots_at(behind, sheet))) /
                   from_real(2.0 * step);
        };
        const Complex coarse = difference(h);
        const Complex fine = difference(0.5 * h);
        return (from_real(4.0) * fine - coarse) / from_real(3.0);
    };
    Complex slope = slope_at(root.neff, roots);
    if (!finite(slope) || is_zero(slope)) return evaluations;
    Complex neff = root.neff;
    Complex g = start.value;
    for (int step = 0; step < 16; ++step) {
        const Complex change = -(g / slope);
        if (!finite(change)) return evaluations;
        neff = neff + change;
        roots = roots_at(neff, roots);
        if (step == 0 || std::fabs(change.im) > 1e-6 * std::fabs(neff.im)) {
            slope = slope_at(neff, roots);
            if (!finite(slope) || is_zero(slope)) return evaluations;
        }
        const bool settled = std::fabs(change.re) <= 8.0 * epsilon * std::fabs(neff.re) &&
                             std::fabs(change.im) <= 8.0 * epsilon * std::fabs(neff.im);
        if (settled) break;
        g = at(neff, roots);
    }
    if (!finite(neff) || !(modulus(neff - root.neff) <= std::min(1e-9 * std::max(size, 1.0), 0.5 * neighbour)))
        return evaluations;
    if (!(neff.re >= region.re_min && neff.re <= region.re_max && neff.im >= region.im_min &&
          neff.im <= region.im_max))
        return evaluations;
    root.neff = neff;
    root.beta = neff * from_real(omega_);
    root.roots = roots;
    classify(dispersion, root);
    return evaluations;
}

std::uint64_t polish_roots(const std::vector<ComplexLayer>& layers, const ComplexDispersion& dispersion,
                           const Region& region, std::vector<ComplexRoot>& roots) {
    const RootPolish polisher(layers, dispersion.omega(), dispersion.polarization());
    // The distance from each root to the nearest other one on its sheet (as
    // located, before any is polished): twin roots closer than the slope's
    // usual steps.
    std::vector<double> neighbours(roots.size(), INFINITY);
    for (std::size_t a = 0; a < roots.size(); ++a)
        for (std::size_t b = 0; b < roots.size(); ++b)
            if (a != b && same_sign(roots[a].roots.first, roots[b].roots.first) &&
                same_sign(roots[a].roots.last, roots[b].roots.last))
                neighbours[a] = std::min(neighbours[a], modulus(roots[a].neff - roots[b].neff));
    std::uint64_t evaluations = 0;
    for (std::size_t a = 0; a < roots.size(); ++a)
        evaluations += polisher.polish(roots[a], dispersion, region, neighbours[a]);
    return evaluations;
}

}  // namespace ondulo
