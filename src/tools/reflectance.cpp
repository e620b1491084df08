#include "reflectance.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>

#include "distinct.hpp"
#include "errors.hpp"
#include "message_number.hpp"
#include "lane_recursion.hpp"
#include "layer.hpp"

namespace ondulo {
namespace {

std::string index_text(Complex n) {
    if (n.im == 0.0) return message_number(n.re);
    return message_number(n.re) + (std::signbit(n.im) ? "-" : "+") + message_number(std::fabs(n.im)) +
           "j";
}

[[noreturn]] void refuse_layer(std::size_t layer, const std::string& what) {
    throw RefusedInput("argument 'layers': layer " + std::to_string(layer) + " " + what);
}

// Numbers pairs of words in order of first appearance: the first few by a
// search through them (the usual stack repeats a handful of layers), the
// rest by a hash, so that the time does not grow with the number of
// distinct pairs (the search alone took 2.9 s for 40,000 distinct layers,
// and grew with their square).
class Numbering {
public:
    std::size_t operator()(std::uint64_t first, std::uint64_t second) {
        const Key key{first, second};
        if (ids_.empty()) {
            for (std::size_t i = 0; i < few_.size(); ++i)
                if (few_[i] == key) return i;
            if (few_.size() < searched) {
                few_.push_back(key);
                return few_.size() - 1;
            }
            for (std::size_t i = 0; i < few_.size(); ++i) ids_.emplace(few_[i], i);
        }
        const std::size_t next = ids_.size();
        return ids_.emplace(key, next).first->second;
    }

private:
    struct Key {
        std::uint64_t first;
        std::uint64_t second;
        bool operator==(const Key& other) const { return first == other.first && second == other.second; }
    };
    struct Hash {
        std::size_t operator()(const Key& key) const {
            return std::hash<std::uint64_t>{}(key.first * 0x9E3779B97F4A7C15ULL ^ key.second);
        }
    };
    static constexpr std::size_t searched = 16;
    std::vector<Key> few_;
    std::unordered_map<Key, std::size_t, Hash> ids_;
};

// The work of one layer in one pass, in the units of Interruption: a hash
// lookup, or a step of the recursion (10 to 100 ns).
constexpr std::uint64_t layer_cost = 2;

// The word of a double for a Numbering of values equal as == says: -0.0 is
// 0.0 (the layers hold no NaN).
std::uint64_t equality_word(double value) { return bits_of(value + 0.0); }

double squared_modulus(Complex z) { return z.re * z.re + z.im * z.im; }

// a/b, with b scaled first by a power of two to a modulus near 1, so that
// neither a tiny nor a huge b over- or underflows its squared modulus.
Complex quotient(Complex a, Complex b) {
    int exponent = 0;
    std::frexp(std::max(std::fabs(b.re), std::fabs(b.im)), &exponent);
    const Complex scaled_a{std::ldexp(a.re, -exponent), std::ldexp(a.im, -exponent)};
    const Complex scaled_b{std::ldexp(b.re, -exponent), std::ldexp(b.im, -exponent)};
    return scaled_a / scaled_b;
}

}  // namespace

void check_illuminated_stack(const std::vector<ComplexLayer>& layers) {
    if (layers.size() < 2)
        throw RefusedInput("argument 'layers': a stack needs at least two layers, the media on "
                           "either side, not " +
                           std::to_string(layers.size()));
    for (std::size_t j = 0; j < layers.size(); ++j) {
        const Complex n = layers[j].n;
        if (!std::isfinite(n.re) || !std::isfinite(n.im))
            refuse_layer(j, "has the index " + index_text(n) + ", which is not finite");
        if (n.re < 0.0) refuse_layer(j, "has the index " + index_text(n) + " with a negative real part");
        if (n.re == 0.0 && n.im == 0.0) refuse_layer(j, "has the index 0");
        const bool inner = j > 0 && j + 1 < layers.size();
        if (inner && !(layers[j].d >= 0.0 && std::isfinite(layers[j].d)))
            refuse_layer(j, "has the thickness " + message_number(layers[j].d) +
                                "; an inner layer's must be finite and not negative");
    }
    if (layers[0].n.im != 0.0)
        refuse_layer(0, "is the medium the light comes from and must be lossless, not " +
                            index_text(layers[0].n));
    // An inner layer may amplify (n'' < 0): R + T then exceeds 1. The last
    // medium may not: its transmitted wave would grow without bound away
    // from the stack, and which of its two waves carries power out is no
    // longer settled by decay.
    const Complex last = layers.back().n;
    if (last.im < 0.0)
        refuse_layer(layers.size() - 1, "is the medium the light leaves into and must not have gain "
                                        "(n'' < 0), not " + index_text(last));
}

void check_incidence(double omega, double tangential_index, double first_index) {
    if (!(omega > 0.0 && std::isfinite(omega)))
        throw RefusedInput("the free-space wave number must be positive and finite, not " +
                           message_number(omega));
    if (!(std::fabs(tangential_index) <= first_index))
        throw RefusedInput("the tangential index " + message_number(tangential_index) +
                           " is not a propagating wave of the first medium (|n0*sin(theta)| <= " +
                           message_number(first_index) + ")");
}

void check_normal_index(double normal_index, double first_index) {
    if (!(normal_index >= 0.0 && normal_index <= first_index))
        throw RefusedInput("the first medium's normal index " + message_number(normal_index) +
                           " is not that of a propagating wave (0 <= n0*cos(theta) <= " +
                           message_number(first_index) + ")");
}

StackResponse::StackResponse(std::vector<ComplexLayer> layers, Polarization polarization,
                             Interruption* interruption)
    : layers_(std::move(layers)), polarization_(polarization), interruption_(interruption) {
    check_illuminated_stack(layers_);
    // -0 as an imaginary part would put the square roots on the wrong side
    // of their cut.
    for (ComplexLayer& layer : layers_) layer.n.im = layer.n.im + 0.0;
    // Each distinct index, (index, thickness) and pair of neighbouring
    // indices, numbered in order of first appearance, keeps the value that
    // first had its number.
    Numbering indices;
    for (const ComplexLayer& layer : layers_) {
        const std::size_t k = indices(equality_word(layer.n.re), equality_word(layer.n.im));
        if (k == permittivities_.size()) permittivities_.push_back(layer.n * layer.n);
        layer_index_.push_back(k);
        count(layer_cost);
    }
    Numbering phases;
    for (std::size_t j = 1; j + 1 < layers_.size(); ++j) {
        const std::size_t k = phases(layer_index_[j], equality_word(layers_[j].d));
        if (k == phase_index_.size()) {
            phase_index_.push_back(layer_index_[j]);
            phase_thickness_.push_back(layers_[j].d);
        }
        layer_phase_.push_back(k);
        count(layer_cost);
    }
    Numbering pairs;
    for (std::size_t j = 0; j + 1 < layers_.size(); ++j) {
        const std::size_t k = pairs(layer_index_[j], layer_index_[j + 1]);
        if (k == pair_left_.size()) {
            pair_left_.push_back(layer_index_[j]);
            pair_right_.push_back(layer_index_[j + 1]);
        }
        interface_.push_back(k);
        count(layer_cost);
    }
    for (std::size_t index : phase_index_)
        standing_floor_.push_back(1e-16 * squared_modulus(permittivities_[index]));
    // Each inner layer with the interface in front of it is a step of the
    // recursion; the distinct steps, numbered as the rest.
    Numbering steps;
    for (std::size_t j = 1; j + 1 < layers_.size(); ++j) {
        const std::size_t k = steps(interface_[j - 1], layer_phase_[j - 1]);
        if (k == step_pair_.size()) {
            step_pair_.push_back(interface_[j - 1]);
            step_phase_.push_back(layer_phase_[j - 1]);
        }
        layer_step_.push_back(k);
        count(layer_cost);
    }
    square_.resize(permittivities_.size());
    q_.resize(permittivities_.size());
    admittance_.resize(permittivities_.size());
    single_.resize(phase_index_.size());
    double_.resize(phase_index_.size());
    reflection_.resize(pair_left_.size());
    transmission_.resize(pair_left_.size());
    standing_.resize(phase_index_.size());
    inverse_.resize(phase_index_.size());
    lanes_reflection_.resize(block * step_pair_.size());
    lanes_double_.resize(block * step_pair_.size());
    lanes_carry_.resize(block * step_pair_.size());
}

bool StackResponse::prepare(double omega, double tangential_index, const double* normal_index) {
    check_incidence(omega, tangential_index, layers_[0].n.re);
    if (normal_index != nullptr) check_normal_index(*normal_index, layers_[0].n.re);
    const bool tm = is_tm(polarization_);
    const Complex u2 = from_real(tangential_index * tangential_index);
    const std::size_t first = layer_index_[0];
    for (std::size_t k = 0; k < permittivities_.size(); ++k) {
        Complex q;
        if (k == first && normal_index != nullptr) {
            // The first medium's index, lossless: its q from the angle.
            q = from_real(*normal_index);
            square_[k] = from_real(*normal_index * *normal_index);
        } else {
            // Im(n^2 - u^2) = 2*n'*n'' >= 0, so the principal root has
            // Im q >= 0: the wave decays, or at least does not grow, away
            // from its source.
            square_[k] = permittivities_[k] - u2;
            q = csqrt(square_[k]);
        }
        q_[k] = q;
        admittance_[k] = tm ? q / permittivities_[k] : q;
        count(layer_cost);
    }
    bool any_standing = false;
    const bool grazing = is_zero(q_[layer_index_[0]]);
    for (std::size_t p = 0; p < single_.size(); ++p) {
        const Complex phase = q_[phase_index_[p]] * from_real(omega * phase_thickness_[p]);
        const Complex e = cexp(Complex{-phase.im, phase.re});
        single_[p] = e;
        double_[p] = e * e;
        // Where |q| <= 10^-4 |n| the two waves of a layer differ so little
        // that its reflections cancel (to 0/0 at q = 0, and to a loss of
        // digits as 1/|q| near it). At grazing incidence the first medium has
        // q = 0 too, and a thin layer before a last medium of q = 0 cancels
        // as 1/(omega*q*d). A layer of thickness 0 is no layer, and its
        // matrix, the identity, keeps it so. Those layers are crossed with
        // their matrix, which stays bounded while |omega*q*d| <= 1.
        const Complex permittivity = permittivities_[phase_index_[p]];
        const Complex q2 = square_[phase_index_[p]];
        const double length = omega * phase_thickness_[p];
        const double size = squared_modulus(q2);
        const bool standing =
            phase_thickness_[p] == 0.0 ||
            ((grazing || size <= standing_floor_[p]) &&
             size * (length * length) * (length * length) <= 1.0);
        standing_[p] = standing;
        if (standing) {
            any_standing = true;
            // From (value, slope) to (value, flux) with flux = slope / w,
            // w = n^2 (TM) or 1 (TE), and from the far edge to the near one.
            const LayerMatrix forward = layer_matrix(q2, omega, phase_thickness_[p]);
            const Complex w = tm ? permittivity : from_real(1.0);
            inverse_[p] = LayerMatrix{forward.diagonal, -(forward.upper * w), -(forward.lower / w)};
        }
        count(layer_cost);
    }
    for (std::size_t i = 0; i < reflection_.size(); ++i) {
        const Complex left = admittance_[pair_left_[i]];
        const Complex right = admittance_[pair_right_[i]];
        const Complex sum = left + right;
        reflection_[i] = (left - right) / sum;
        transmission_[i] = (left + left) / sum;
        // Between two equal media at grazing incidence both admittances are
        // 0: no interface at all, which lets the wave pass unchanged.
        if (pair_left_[i] == pair_right_[i] && sum.re == 0.0 && sum.im == 0.0) {
            reflection_[i] = complex_zero;
            transmission_[i] = from_real(1.0);
        }
        count(layer_cost);
    }
    return any_standing;
}

bool StackResponse::standing(std::size_t layer) const {
    return layer >= 1 && layer + 1 < layers_.size() && standing_[layer_phase_[layer - 1]] != 0;
}

// Crosses the run of standing layers in front of layer `beyond`, given the
// reflection and transmission coefficients of everything behind its near
// edge, seen from there; gives them at the far edge of the layer in front of
// the run, whose position it returns. The tangential value and flux
// (value = 1 + r, flux = Y*(1 - r) for a unit forward wave, Y = q or q/n^2)
// are carried through the run by its matrices and split into the two waves
// of the layer in front. For the field, each standing layer gets its value
// and slope at its near edge per unit forward wave at the near edge of
// `beyond`, and `factors` at the run's first layer that forward wave per
// unit forward wave arriving at the run.
std::size_t StackResponse::cross_standing(std::size_t beyond, Complex reflected, Complex transmitted,
                                          Complex& reflected_before, Complex& transmitted_before,
                                          std::vector<LayerWave>* waves,
                                          std::vector<Complex>* factors) const {
    const bool tm = is_tm(polarization_);
    const Complex one = from_real(1.0);
    Complex value = one + reflected;
    Complex flux = admittance_[layer_index_[beyond]] * (one - reflected);
    std::size_t j = beyond - 1;
    for (; standing(j); --j) {
        const LayerMatrix& m = inverse_[layer_phase_[j - 1]];
        const Complex near_value = m.diagonal * value + m.upper * flux;
        const Complex near_flux = m.lower * value + m.diagonal * flux;
        value = near_value;
        flux = near_flux;
        if (waves != nullptr) {
            LayerWave& wave = (*waves)[j];
            wave.standing = true;
            wave.value = value;
            wave.slope = tm ? flux * permittivities_[layer_index_[j]] : flux;
        }
    }
    // Layer j is in front of the run: value = A + B and flux = Y*(A - B) at
    // its far edge, A its forward wave and B its backward one.
    const Complex admittance = admittance_[layer_index_[j]];
    const Complex sum = admittance * value + flux;
    Complex factor;
    if (is_zero(sum) && is_zero(admittance)) {
        // No admittance on either side, which is grazing incidence on a run
        // of layers of the first medium's index (or of thickness 0) before a
        // last medium of that index: the wave passes as between equal media.
        reflected_before = complex_zero;
        factor = quotient(from_real(1.0), value);
    } else {
        // The flux of a layer far thinner than the wavelength may be tiny.
        reflected_before = quotient(admittance * value - flux, sum);
        factor = quotient(admittance + admittance, sum);
    }
    transmitted_before = transmitted * factor;
    if (factors != nullptr) (*factors)[j + 1] = factor;
    return j;
}

// From the last interface towards the first: `reflected` and `transmitted`
// are the coefficients of everything behind interface j-1, seen from layer
// j-1; each step adds one layer with its multiple reflections,
//     r <- (r_i + r e2) / (1 + r_i r e2),   t <- t_i e1 t / (1 + r_i r e2),
// r_i, t_i those of the interface and e1 = e^{i*omega*q*d}, e2 = e1^2, of
// modulus at most 1.
// A run of standing layers is crossed at once by cross_standing.
Response StackResponse::solve(std::vector<LayerWave>* waves) {
    const std::size_t last = layers_.size() - 1;
    std::vector<Complex> denominators;
    if (waves != nullptr) {
        waves->assign(layers_.size(), LayerWave{complex_zero, complex_zero, complex_zero});
        denominators.assign(layers_.size(), from_real(1.0));
    }
    std::vector<Complex>* factors = waves != nullptr ? &denominators : nullptr;
    // At the far edge of layer j, seen from it.
    Complex reflected;
    Complex transmitted;
    std::size_t j = last - 1;
    if (standing(last - 1)) {
        j = cross_standing(last, complex_zero, from_real(1.0), reflected, transmitted, waves, factors);
    } else {
        reflected = reflection_[interface_[last - 1]];
        transmitted = transmission_[interface_[last - 1]];
    }
    while (j >= 1) {
        const std::size_t phase = layer_phase_[j - 1];
        if (standing(j - 1)) {
            if (waves != nullptr) (*waves)[j].backward = reflected;
            j = cross_standing(j, reflected * double_[phase], transmitted * single_[phase], reflected,
                               transmitted, waves, factors);
            continue;
        }
        const std::size_t pair = interface_[j - 1];
        const Complex r_i = reflection_[pair];
        const Complex re2 = reflected * double_[phase];
        const Complex inverse = reciprocal(from_real(1.0) + r_i * re2);
        if (waves != nullptr) {
            (*waves)[j].backward = reflected;  // for now: the reflection at its far edge
            denominators[j] = inverse;
        }
        reflected = (r_i + re2) * inverse;
        transmitted = ((transmission_[pair] * single_[phase]) * transmitted) * inverse;
        --j;
        count(layer_cost);
    }
    Response response{reflected, transmitted, squared_modulus(reflected), 0.0};
    const double incident = admittance_[layer_index_[0]].re;
    // At grazing incidence no power arrives, and none leaves; but the ratio
    // of the admittances of equal outer media stays 1 as the angle tends to
    // grazing, so a stack of one medium throughout transmits all of it.
    if (incident > 0.0)
        response.T = (admittance_[layer_index_[last]].re / incident) * squared_modulus(transmitted);
    else if (layer_index_[last] == layer_index_[0])
        response.T = squared_modulus(transmitted);
    if (waves != nullptr) {
        // Forward from the first interface: the forward wave at the near edge
        // of each layer, and the backward wave at its far edge.
        std::vector<LayerWave>& w = *waves;
        for (std::size_t k = 0; k <= last; ++k) {
            w[k].q = q_[layer_index_[k]];
            w[k].square = square_[layer_index_[k]];
        }
        w[0].forward = from_real(1.0);
        w[0].backward = reflected;
        Complex arriving = from_real(1.0);  // forward wave at the far edge of layer k-1
        for (std::size_t k = 1; k <= last; ++k) {
            Complex forward;
            if (standing(k)) {
                // A run of standing layers up to the layer beyond it.
                forward = arriving * denominators[k];
                for (; standing(k); ++k) {
                    w[k].value = w[k].value * forward;
                    w[k].slope = w[k].slope * forward;
                }
            } else {
                forward = (transmission_[interface_[k - 1]] * arriving) * denominators[k];
            }
            w[k].forward = forward;
            count(layer_cost);
            if (k == last) break;
            const Complex single = single_[layer_phase_[k - 1]];
            arriving = forward * single;
            w[k].backward = w[k].backward * arriving;
        }
        w[last].backward = complex_zero;
    }
    return response;
}

Response StackResponse::at(double omega, double tangential_index) {
    prepare(omega, tangential_index, nullptr);
    return solve(nullptr);
}

Response StackResponse::at(double omega, double tangential_index, double normal_index) {
    prepare(omega, tangential_index, &normal_index);
    return solve(nullptr);
}

void StackResponse::at_block(const double* omega, const double* tangential_index,
                             std::size_t count, Response* out, const double* normal_index) {
    if (count == 0 || count > block) return;
    Complex incident[block];
    Complex leaving[block];
    // A point with a standing layer is solved alone; its lane of the block
    // runs on and is ignored, as do the lanes past `count`, which repeat the
    // last point's values.
    bool alone[block] = {};
    const std::size_t last = layers_.size() - 1;
    LaneCoefficients lanes;
    for (std::size_t s = 0; s < block; ++s) {
        if (s < count &&
            prepare(omega[s], tangential_index[s], normal_index == nullptr ? nullptr : normal_index + s)) {
            out[s] = solve(nullptr);
            alone[s] = true;
        }
        for (std::size_t k = 0; k < step_pair_.size(); ++k) {
            const std::size_t pair = step_pair_[k];
            const std::size_t phase = step_phase_[k];
            lanes_reflection_.put(k * block + s, reflection_[pair]);
            lanes_double_.put(k * block + s, double_[phase]);
            lanes_carry_.put(k * block + s, transmission_[pair] * single_[phase]);
        }
        const std::size_t first_pair = interface_[last - 1];
        lanes.reflected_re[s] = reflection_[first_pair].re;
        lanes.reflected_im[s] = reflection_[first_pair].im;
        lanes.transmitted_re[s] = transmission_[first_pair].re;
        lanes.transmitted_im[s] = transmission_[first_pair].im;
        incident[s] = admittance_[layer_index_[0]];
        leaving[s] = admittance_[layer_index_.back()];
    }
    // The recursion of solve(), for every lane of the block at each layer.
    const LanePlanes planes{lanes_reflection_.re.data(), lanes_reflection_.im.data(),
                            lanes_double_.re.data(),     lanes_double_.im.data(),
                            lanes_carry_.re.data(),      lanes_carry_.im.data()};
    cross_lanes(last, layer_step_.data(), planes, lanes);
    for (std::size_t s = 0; s < count; ++s) {
        if (alone[s]) continue;
        const Complex reflected{lanes.reflected_re[s], lanes.reflected_im[s]};
        const Complex transmitted{lanes.transmitted_re[s], lanes.transmitted_im[s]};
        Response response{reflected, transmitted, squared_modulus(reflected), 0.0};
        if (incident[s].re > 0.0)
            response.T = (leaving[s].re / incident[s].re) * squared_modulus(transmitted);
        else if (layer_index_.back() == layer_index_[0])
            response.T = squared_modulus(transmitted);
        out[s] = response;
    }
}

std::vector<LayerWave> StackResponse::waves(double omega, double tangential_index) {
    prepare(omega, tangential_index, nullptr);
    std::vector<LayerWave> result;
    solve(&result);
    return result;
}

std::vector<LayerWave> StackResponse::waves(double omega, double tangential_index,
                                            double normal_index) {
    prepare(omega, tangential_index, &normal_index);
    std::vector<LayerWave> result;
    solve(&result);
    return result;
}

}  // namespace ondulo
