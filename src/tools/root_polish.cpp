#include "root_polish.hpp"

#include <algorithm>
#include <cmath>

#include "scaled_layer_matrix.hpp"

namespace ondulo {
namespace {

constexpr double ln2 = 0.69314718055994530942;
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
                                 double neighbour, Interruption* interruption) const {
    if (root.multiplicity != 1) return 0;
    const double size = modulus(root.neff);
    // Near a branch point (neff close to an outer index n) neff is a poor
    // variable: the function has a square-root singularity there, the sheet
    // of a step is not certain, and neff - n, the part that matters, is only
    // some hundred ulps of neff. The steps then go in that medium's outer
    // root g instead, in which the function is analytic, with neff^2 =
    // n^2 + g^2: Im neff = Im(n^2 + g^2) / (2 Re neff) keeps the relative
    // precision of g's parts.
    const bool first_nearer = modulus(root.roots.first) <= modulus(root.roots.last);
    const Complex nearest = first_nearer ? root.roots.first : root.roots.last;
    const bool in_root = modulus(nearest) < 1e-3 * size;
    const Medium& near_medium = first_nearer ? media_.front() : media_.back();
    const Medium& far_medium = first_nearer ? media_.back() : media_.front();
    // With equal outer media both roots are g, up to their signs.
    const bool equal_outer = far_medium.n.re == near_medium.n.re && far_medium.n.im == near_medium.n.im;
    const bool same_signs = same_sign(root.roots.first, root.roots.last);
    struct Point {
        Complex neff;
        OuterRoots roots;
    };
    // The point of the variable x (neff, or the nearer medium's g), with the
    // outer roots on the sheet nearest to `sheet`.
    const auto point_of = [&](Complex x, const OuterRoots& sheet) {
        if (!in_root) return Point{x, roots_at(x, sheet)};
        const Complex neff = square_root(near_medium.square + x * x);
        Complex far = equal_outer ? (same_signs ? x : -x) : square_root(radicand(neff, far_medium.n));
        if (!equal_outer && !same_sign(first_nearer ? sheet.last : sheet.first, far)) far = -far;
        return first_nearer ? Point{neff, OuterRoots{x, far}} : Point{neff, OuterRoots{far, x}};
    };
    std::uint64_t evaluations = 0;

    struct Steps {
        bool settled;
        Complex x;
        Point here;
        Complex error;  // of neff, part by part
    };
    // Newton steps from x0, everything they use (the barrier, the factor
    // divided out, the scale of G, the slope's step) chosen from x0 alone,
    // so that one start gives one result.
    const auto steps_from = [&](Complex x0, const OuterRoots& sheet) {
        Steps out{false, x0, point_of(x0, sheet), Complex{}};
        Complex& x = out.x;
        Point& here = out.here;
        const std::size_t barrier = barrier_at(here.neff);
        // G = P Q - C: near a mode behind a barrier one of P, Q is small (the
        // mode of the guide without the far side) and C tiny. The function
        // stepped on is G over the other, larger factor: its imaginary part
        // is then the small factor's, carried relatively, minus C's, and not
        // the sum of two products in which a rounding of the real parts of
        // size 1e-16 would bury it (as it would below Im neff ~ 1e-31).
        ++evaluations;
        const Matching first = match(here.neff, here.roots, barrier);
        Side side = Side::none;
        if (barrier != 0) {
            const double below = std::log(modulus(first.below)) + first.below_exponent;
            const double above = std::log(modulus(first.above)) + first.above_exponent;
            side = below >= above ? Side::below : Side::above;
            if (!std::isfinite(std::max(below, above))) side = Side::none;
        }
        const ScaledComplex start = value_over(here.neff, here.roots, barrier, side);
        const double scale = start.exponent;
        // G in units of e^{scale}.
        const auto at = [&](const Point& p) {
            ++evaluations;
            if (interruption != nullptr) interruption->advance(dispersion.evaluation_cost());
            const ScaledComplex g = value_over(p.neff, p.roots, barrier, side);
            const double shift = std::max(-700.0, std::min(700.0, g.exponent - scale));
            return g.value * from_real(std::exp(shift));
        };
        // The rounding of G at a nearly real root is mostly a real error of
        // a real function, and moves the steps along the real axis only as
        // long as the slope has the right phase: any error in its phase
        // turns that real noise (1e-16 |neff|) into an imaginary one. So the
        // slope is two central differences extrapolated (Richardson), whose
        // truncation error is O(h^4), and it is taken again while Im x is
        // still off (an error there tilts the slope, and each step then
        // shrinks the error of a tiny Im x by a factor near 1e-8 only). G
        // varies on the scale of |neff| in either variable, or, near another
        // root or the pole of a divided G (at the mode of a guide without its
        // far side), on the scale of their distance: the step starts at
        // 1e-8 |neff| and is cut by 16 until two slopes agree to 1e-6.
        const auto richardson = [&](Complex centre, const OuterRoots& near, double step) {
            const auto difference = [&](double h) {
                const Complex ahead = centre + from_real(h);
                const Complex behind = centre - from_real(h);
                return (at(point_of(ahead, near)) - at(point_of(behind, near))) / from_real(2.0 * h);
            };
            return (from_real(4.0) * difference(0.5 * step) - difference(step)) / from_real(3.0);
        };
        const double floor = 64.0 * epsilon * std::max(size, 1e-3);
        const auto slope_at = [&](Complex centre, const OuterRoots& near) {
            double step = 1e-8 * std::max(size, 1e-3);
            Complex slope = richardson(centre, near, step);
            while (step / 16.0 >= floor) {
                step /= 16.0;
                const Complex finer = richardson(centre, near, step);
                const bool agree = modulus(finer - slope) <= 1e-6 * modulus(finer);
                slope = finer;
                if (agree) break;
            }
            return slope;
        };
        Complex slope = slope_at(x, here.roots);
        if (!finite(slope) || is_zero(slope)) return out;
        Complex g = start.value;
        Complex change{};
        for (int step = 0; step < 16 && !out.settled; ++step) {
            change = -(g / slope);
            if (!finite(change)) return out;
            x = x + change;
            here = point_of(x, here.roots);
            if (step == 0 || std::fabs(change.im) > 1e-6 * std::fabs(x.im)) {
                slope = slope_at(x, here.roots);
                if (!finite(slope) || is_zero(slope)) return out;
            }
            out.settled = std::fabs(change.re) <= 8.0 * epsilon * std::fabs(x.re) &&
                          std::fabs(change.im) <= 8.0 * epsilon * std::fabs(x.im);
            if (!out.settled) g = at(here);
        }
        // An imaginary part that is zero but for rounding (a root on the
        // real axis) never settles relative to itself: the steps have
        // settled when they are down to the rounding of |x|.
        out.settled = out.settled || modulus(change) <= 8.0 * epsilon * modulus(x);
        if (!out.settled) return out;
        // The precision reached. Around the root, G is its slope times the
        // distance plus rounding noise; the noise over the slope is how far
        // the computed root may lie from the true one, part by part. It is
        // sampled at the root and a few ulps either side along the real
        // axis, twice over for safety, and never below half an ulp of Re neff.
        const double spacing = 4.0 * epsilon * modulus(x);
        double error_re = 0.0;
        double error_im = 0.0;
        for (int k = -2; k <= 2; ++k) {
            const double offset = k * spacing;
            const Complex residual = (at(point_of(x + from_real(offset), here.roots)) -
                                      slope * from_real(offset)) / slope;
            // In g, neff moves by g/neff times the move of g.
            const Complex moved = in_root ? residual * x / here.neff : residual;
            error_re = std::max(error_re, std::fabs(moved.re));
            error_im = std::max(error_im, std::fabs(moved.im));
        }
        out.settled = std::isfinite(error_re) && std::isfinite(error_im);
        out.error = Complex{std::max(2.0 * error_re, 0.5 * epsilon * std::fabs(here.neff.re)), 2.0 * error_im};
        return out;
    };

    Steps result = steps_from(in_root ? nearest : root.neff, root.roots);
    if (!result.settled) return evaluations;
    // The same bits whatever part of whatever region the root came from:
    // the steps are taken again from the result rounded to 36 bits, which
    // every start that settles within rounding of the root rounds alike.
    const auto rounded = [](double v) {
        if (v == 0.0 || !std::isfinite(v)) return v;
        int power = 0;
        std::frexp(v, &power);
        return std::ldexp(std::nearbyint(std::ldexp(v, 36 - power)), power - 36);
    };
    const Steps again = steps_from(Complex{rounded(result.x.re), rounded(result.x.im)}, result.here.roots);
    if (again.settled) result = again;
    const Complex neff = result.here.neff;
    // A polish never takes a root more than half way to another root of its
    // sheet, which would be that root found twice.
    if (!finite(neff) || !(modulus(neff - root.neff) <= std::min(1e-9 * std::max(size, 1.0), 0.5 * neighbour)))
        return evaluations;
    if (!(neff.re >= region.re_min && neff.re <= region.re_max && neff.im >= region.im_min &&
          neff.im <= region.im_max))
        return evaluations;
    root.error = result.error;
    root.neff = neff;
    root.beta = neff * from_real(omega_);
    root.roots = result.here.roots;
    classify(dispersion, root);
    return evaluations;
}

std::uint64_t polish_roots(const std::vector<ComplexLayer>& layers, const ComplexDispersion& dispersion,
                           const Region& region, std::vector<ComplexRoot>& roots, Interruption& interruption) {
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
        evaluations += polisher.polish(roots[a], dispersion, region, neighbours[a], &interruption);
    return evaluations;
}

}  // namespace ondulo
