#include "complex_dispersion.hpp"

#include <algorithm>
#include <cmath>
#include <string>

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
    return Transfer{a11, a12, a21, a22, exponent};
}

ScaledComplex ComplexDispersion::value(const Transfer& m, const OuterRoots& roots) const {
    const Complex start = first_weight_ * roots.first;
    const Complex u = m.m11 + m.m12 * start;
    const Complex v = m.m21 + m.m22 * start;
    return ScaledComplex{last_weight_ * roots.last * u + v, m.exponent};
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
