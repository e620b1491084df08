#include "complex_dispersion.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "errors.hpp"
#include "scaled_layer_matrix.hpp"

namespace ondulo {
namespace {

constexpr double ln2 = 0.69314718055994530942;

double modulus(Complex z) { return std::hypot(z.re, z.im); }

bool finite(Complex z) { return std::isfinite(z.re) && std::isfinite(z.im); }


// The principal square root, without trigonometry: the layers' k need only
// be some root (their functions are even in k), the outer roots' signs are
// chosen by the caller.
Complex square_root(Complex z) {
    const double r = std::sqrt(z.re * z.re + z.im * z.im);
    const double t = std::sqrt(0.5 * (r + std::fabs(z.re)));
    if (t == 0.0) return Complex{0.0, z.im};
    if (z.re >= 0.0) return Complex{t, z.im / (2.0 * t)};
    return Complex{std::fabs(z.im) / (2.0 * t), std::copysign(t, z.im)};
}


constexpr double rescale_above = 0x1p64;
constexpr double rescale_below = 0x1p-64;

}  // namespace

ComplexDispersion::ComplexDispersion(const std::vector<ComplexLayer>& layers, double omega,
                                     Polarization polarization)
    : omega_(omega), polarization_(polarization) {
    if (layers.size() < 2)
        throw RefusedInput("a stack needs at least two layers, the two outer media, not " +
                           std::to_string(layers.size()));
    if (!(std::isfinite(omega) && omega > 0.0))
        throw RefusedInput("omega must be positive and finite");
    const bool tm = is_tm(polarization);
    lossless_ = true;
    largest_modulus_ = 0.0;
    smallest_im_square_ = INFINITY;
    largest_im_square_ = -INFINITY;
    for (std::size_t j = 0; j < layers.size(); ++j) {
        const ComplexLayer& layer = layers[j];
        if (!finite(layer.n) || is_zero(layer.n))
            throw RefusedInput("layer " + std::to_string(j) +
                               ": the index must be finite and not zero");
        // n and -n give one n^2, so one set of modes: a negative real part
        // would be taken for its opposite without a word.
        if (layer.n.re < 0.0)
            throw RefusedInput("layer " + std::to_string(j) +
                               ": the index must not have a negative real part");
        if (layer.n.im != 0.0) lossless_ = false;
        largest_modulus_ = std::max(largest_modulus_, modulus(layer.n));
        const double im_square = (layer.n * layer.n).im;
        smallest_im_square_ = std::min(smallest_im_square_, im_square);
        largest_im_square_ = std::max(largest_im_square_, im_square);
        const bool outer = j == 0 || j + 1 == layers.size();
        if (outer) continue;
        if (!(std::isfinite(layer.d) && layer.d >= 0.0))
            throw RefusedInput("layer " + std::to_string(j) +
                               ": the thickness must be finite and not negative");
        if (layer.d == 0.0) continue;
        const Complex square = layer.n * layer.n;
        const Complex weight = tm ? from_real(1.0) / square : from_real(1.0);
        const double depth = omega * layer.d;
        std::size_t distinct = distinct_.size();
        for (std::size_t k = 0; k < distinct_.size(); ++k) {
            const Inner& other = inner_[distinct_[k]];
            if (other.square.re == square.re && other.square.im == square.im && other.depth == depth) {
                distinct = k;
                break;
            }
        }
        if (distinct == distinct_.size()) distinct_.push_back(inner_.size());
        // The phase-travel bound is linear in the thickness: one term per index.
        const auto same_index = std::find_if(travel_.begin(), travel_.end(), [&](const Travel& t) {
            return t.square.re == square.re && t.square.im == square.im;
        });
        if (same_index == travel_.end())
            travel_.push_back(Travel{square, depth});
        else
            same_index->depth += depth;
        inner_.push_back(Inner{square, weight, tm ? square : from_real(1.0), depth, distinct});
    }
    first_index_ = layers.front().n;
    last_index_ = layers.back().n;
    first_square_ = first_index_ * first_index_;
    last_square_ = last_index_ * last_index_;
    first_weight_ = tm ? from_real(1.0) / first_square_ : from_real(1.0);
    last_weight_ = tm ? from_real(1.0) / last_square_ : from_real(1.0);
    matrices_.resize(distinct_.size());
    equal_outer_ = first_square_.re == last_square_.re && first_square_.im == last_square_.im;
}

ComplexDispersion::Transfer ComplexDispersion::transfer(Complex neff_squared) const {
    // Rows (u, p u') of the images of (1, 0) and (0, 1).
    Complex a11 = from_real(1.0), a12 = complex_zero, a21 = complex_zero, a22 = from_real(1.0);
    double exponent = 0.0;
    for (std::size_t k = 0; k < distinct_.size(); ++k) {
        const Inner& layer = inner_[distinct_[k]];
        const ScaledMatrix m = scaled_layer_matrix(square_root(layer.square - neff_squared), layer.depth);
        matrices_[k] = LayerMatrix{m.cosine, m.sine_over, m.exponent};
    }
    for (const Inner& layer : inner_) {
        const Complex q = layer.square - neff_squared;
        const LayerMatrix& m = matrices_[layer.distinct];
        const Complex upper = m.sine_over * layer.inverse;        // sin/(p k)
        const Complex lower = layer.weight * q * m.sine_over;     // p k sin
        const Complex b11 = m.cosine * a11 + upper * a21;
        const Complex b12 = m.cosine * a12 + upper * a22;
        const Complex b21 = m.cosine * a21 - lower * a11;
        const Complex b22 = m.cosine * a22 - lower * a12;
        a11 = b11;
        a12 = b12;
        a21 = b21;
        a22 = b22;
        exponent += m.exponent;
        const double largest = std::max(std::max(std::max(std::fabs(a11.re), std::fabs(a11.im)),
                                                 std::max(std::fabs(a12.re), std::fabs(a12.im))),
                                        std::max(std::max(std::fabs(a21.re), std::fabs(a21.im)),
                                                 std::max(std::fabs(a22.re), std::fabs(a22.im))));
        if ((largest > rescale_above || largest < rescale_below) && largest > 0.0 &&
            std::isfinite(largest)) {
            int power = 0;
            std::frexp(largest, &power);
            const Complex factor = from_real(std::ldexp(1.0, -power));
            a11 = a11 * factor;
            a12 = a12 * factor;
            a21 = a21 * factor;
            a22 = a22 * factor;
            exponent += power * ln2;
        }
    }
    return Transfer{a11, a12, a21, a22, exponent, neff_squared};
}

namespace {

// |re| + |im|: a size within a factor sqrt(2) of the modulus, without a
// square root.
double size_of(Complex z) { return std::fabs(z.re) + std::fabs(z.im); }

// A sum that has lost more than half its digits to cancellation.
bool cancelled(Complex sum, double terms) { return size_of(sum) < 0x1p-26 * terms; }

// x * 2^-p for the power of two p that brings x's largest part into [1/2, 1),
// with p ln 2 added to the exponent; each part by ldexp, exact even from the
// subnormals.
void rescale(Complex& x, double& exponent) {
    const double largest = std::max(std::fabs(x.re), std::fabs(x.im));
    if (!(largest > 0.0) || !std::isfinite(largest)) return;
    int power = 0;
    std::frexp(largest, &power);
    x = Complex{std::ldexp(x.re, -power), std::ldexp(x.im, -power)};
    exponent += power * ln2;
}

// The same for a pair that shares its exponent.
void rescale(Complex& x, Complex& y, double& exponent) {
    const double largest = std::max(std::max(std::fabs(x.re), std::fabs(x.im)),
                                    std::max(std::fabs(y.re), std::fabs(y.im)));
    if (!(largest > 0.0) || !std::isfinite(largest)) return;
    int power = 0;
    std::frexp(largest, &power);
    x = Complex{std::ldexp(x.re, -power), std::ldexp(x.im, -power)};
    y = Complex{std::ldexp(y.re, -power), std::ldexp(y.im, -power)};
    exponent += power * ln2;
}

// x e^{from} in units of e^{to}, to >= from.
Complex in_units(Complex x, double from, double to) {
    if (from == to || is_zero(x)) return x;
    return x * from_real(std::exp(from - to));
}

// The exponent of the larger of x e^{ex} and y e^{ey}: a zero has none.
double common_exponent(Complex x, double ex, Complex y, double ey) {
    if (is_zero(x)) return ey;
    if (is_zero(y)) return ex;
    return std::max(ex, ey);
}

}  // namespace

ScaledComplex ComplexDispersion::value(const Transfer& m, const OuterRoots& roots) const {
    const Complex start = first_weight_ * roots.first;
    const Complex u_tail = m.m12 * start;
    const Complex u = m.m11 + u_tail;
    const Complex v_tail = m.m22 * start;
    const Complex v = m.m21 + v_tail;
    const Complex tail = last_weight_ * roots.last;
    const Complex f = tail * u + v;
    // f against the size of the terms it is the sum of, before any of them
    // cancels: the matrix resolves nothing smaller
    const double terms = size_of(tail) * (size_of(m.m11) + size_of(u_tail)) +
                         size_of(m.m21) + size_of(v_tail);
    if (!inner_.empty() && cancelled(f, terms)) return wave_value(m.neff_squared, roots);
    return ScaledComplex{f, m.exponent};
}

ScaledComplex ComplexDispersion::wave_value(Complex neff_squared, const OuterRoots& roots) const {
    // A layer's wave number, Im k >= 0: from an outer medium's root where
    // the layer's n^2 is within half of g^2 of that medium's.
    const auto wave_number = [&](Complex square) {
        Complex k{};
        double nearest = 0.5;
        bool from_root = false;
        for (const auto& [outer, g] : {std::pair<Complex, Complex>{first_square_, roots.first},
                                       std::pair<Complex, Complex>{last_square_, roots.last}}) {
            const Complex g2 = g * g;
            const double size = modulus(g2);
            if (!(size > 0.0)) continue;
            const Complex delta = square - outer;
            const double distance = modulus(delta) / size;
            if (distance <= nearest) {
                nearest = distance;
                k = plus_i * g * square_root(from_real(1.0) - delta / g2);
                from_root = true;
            }
        }
        if (!from_root) k = square_root(square - neff_squared);
        if (k.im < 0.0 || (k.im == 0.0 && k.re < 0.0)) k = -k;
        return k;
    };
    // The state after the layers crossed so far: (u, p u') on the interface,
    // times e^{exponent}; or the values there of the last layer's two waves,
    // e^{iks} and e^{ik(L - s)}, alpha e^{exponent + alpha_offset} and beta
    // e^{exponent + beta_offset}, each with its own magnitude, u = alpha +
    // beta and p u' = K (alpha - beta), K = i k p. The offsets are kept
    // apart from the exponent, which grows with every layer, so that the
    // ratio of the two waves keeps its digits.
    bool waves = false;
    Complex u = from_real(1.0);
    Complex v = first_weight_ * roots.first;
    double exponent = 0.0;
    Complex alpha = complex_zero;
    Complex beta = complex_zero;
    double alpha_offset = 0.0;
    double beta_offset = 0.0;
    Complex wave = complex_zero;  // K of the last layer crossed as waves
    const double small = 1e-3 * largest_modulus_;
    for (const Inner& layer : inner_) {
        const Complex k = wave_number(layer.square);
        if (modulus(k) < small) {
            // near the layer's own index: its matrix, exact at k = 0
            if (waves) {
                const double common = common_exponent(alpha, alpha_offset, beta, beta_offset);
                const Complex a = in_units(alpha, alpha_offset, common);
                const Complex b = in_units(beta, beta_offset, common);
                exponent += common;
                u = a + b;
                v = wave * (a - b);
                waves = false;
            }
            const Complex q = layer.square - neff_squared;
            const ScaledMatrix m = scaled_layer_matrix(k, layer.depth);
            const Complex upper = m.sine_over * layer.inverse;
            const Complex lower = layer.weight * q * m.sine_over;
            const Complex next_u = m.cosine * u + upper * v;
            v = m.cosine * v - lower * u;
            u = next_u;
            exponent += m.exponent;
            rescale(u, v, exponent);
            continue;
        }
        const Complex next_wave = plus_i * k * layer.weight;
        const Complex twice = from_real(2.0) * next_wave;
        // the waves' values on the layer's left interface
        if (waves) {
            // unchanged where the wave numbers agree (r = 0), each with its
            // own magnitude
            const Complex r = (next_wave - wave) / twice;
            if (!is_zero(r)) {
                const double common = common_exponent(alpha, alpha_offset, beta, beta_offset);
                const Complex a = in_units(alpha, alpha_offset, common);
                const Complex b = in_units(beta, beta_offset, common);
                alpha = a + r * (b - a);
                beta = b + r * (a - b);
                exponent += common;
                alpha_offset = 0.0;
                beta_offset = 0.0;
            }
        } else {
            const Complex ku = next_wave * u;
            alpha = (ku + v) / twice;
            beta = (ku - v) / twice;
            alpha_offset = 0.0;
            beta_offset = 0.0;
        }
        // across the layer: alpha e^{ikL}, beta e^{-ikL}
        const Complex phi = k * from_real(layer.depth);
        const Complex turn = cexp(Complex{0.0, phi.re});
        alpha = alpha * turn;
        alpha_offset -= phi.im;
        beta = beta * conj(turn);
        beta_offset += phi.im;
        rescale(alpha, alpha_offset);
        rescale(beta, beta_offset);
        const double common = common_exponent(alpha, alpha_offset, beta, beta_offset);
        exponent += common;
        alpha_offset -= common;
        beta_offset -= common;
        wave = next_wave;
        waves = true;
    }
    const Complex tail = last_weight_ * roots.last;
    Complex f = tail * u + v;
    if (waves) {
        const Complex decaying = alpha * (tail + wave);
        const Complex growing = beta * (tail - wave);
        const double common = common_exponent(decaying, alpha_offset, growing, beta_offset);
        f = complex_zero;
        if (!is_zero(decaying)) f = f + in_units(decaying, alpha_offset, common);
        if (!is_zero(growing)) f = f + in_units(growing, beta_offset, common);
        exponent += common;
    }
    rescale(f, exponent);
    return ScaledComplex{f, exponent};
}

double ComplexDispersion::phase_travel(Complex neff_squared_a, Complex neff_squared_b) const {
    const Complex change = neff_squared_b - neff_squared_a;
    const double step = std::sqrt(change.re * change.re + change.im * change.im);
    double travel = 0.0;
    for (const Travel& layer : travel_) {
        const Complex qa = layer.square - neff_squared_a;
        const Complex qb = layer.square - neff_squared_b;
        const double sum = std::sqrt(qa.re * qa.re + qa.im * qa.im) + std::sqrt(qb.re * qb.re + qb.im * qb.im);
        const double root = std::sqrt(sum);
        travel += layer.depth * (step < sum ? step / root : root);
    }
    return travel;
}

SurfacePoint ComplexDispersion::at_variable(Complex w, int sign) const {
    if (equal_outer_) {
        const Complex last = sign >= 0 ? w : -w;
        return SurfacePoint{first_square_ + w * w, OuterRoots{w, last}};
    }
    const Complex t = delta() / (from_real(4.0) * w);
    const Complex first = w + t;
    return SurfacePoint{first_square_ + first * first, OuterRoots{first, t - w}};
}

Complex ComplexDispersion::variable_of(const OuterRoots& roots) const {
    if (equal_outer_) return roots.first;
    const Complex difference = roots.first - roots.last;
    return Complex{0.5 * difference.re, 0.5 * difference.im};
}

int ComplexDispersion::sign_of(const OuterRoots& roots) const {
    if (!equal_outer_) return 1;
    const double agreement = roots.first.re * roots.last.re + roots.first.im * roots.last.im;
    return agreement >= 0.0 ? 1 : -1;
}

}  // namespace ondulo
