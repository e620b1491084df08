#include "reflectance.hpp"

#include <cmath>
#include <string>
#include <utility>

#include "errors.hpp"
#include "layer.hpp"

namespace ondulo {
namespace {

std::string index_text(Complex n) {
    if (n.im == 0.0) return format_number(n.re);
    return format_number(n.re) + (std::signbit(n.im) ? "-" : "+") + format_number(std::fabs(n.im)) +
           "j";
}

[[noreturn]] void refuse_layer(std::size_t layer, const std::string& what) {
    throw RefusedInput("argument 'layers': layer " + std::to_string(layer) + " " + what);
}

bool same(Complex a, Complex b) { return a.re == b.re && a.im == b.im; }

// The position of `value` in `values`, appended when new.
template <class Value, class Same>
std::size_t distinct(std::vector<Value>& values, const Value& value, Same equal) {
    for (std::size_t i = 0; i < values.size(); ++i)
        if (equal(values[i], value)) return i;
    values.push_back(value);
    return values.size() - 1;
}

double squared_modulus(Complex z) { return z.re * z.re + z.im * z.im; }

// 1/z with one division.
Complex reciprocal(Complex z) {
    const double scale = 1.0 / (z.re * z.re + z.im * z.im);
    return Complex{z.re * scale, -z.im * scale};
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
        if (n.im < 0.0)
            refuse_layer(j, "has the index " + index_text(n) +
                                ": a negative imaginary part is gain, which is not treated "
                                "(n'' > 0 absorbs)");
        if (n.re < 0.0) refuse_layer(j, "has the index " + index_text(n) + " with a negative real part");
        if (n.re == 0.0 && n.im == 0.0) refuse_layer(j, "has the index 0");
        const bool inner = j > 0 && j + 1 < layers.size();
        if (inner && !(layers[j].d >= 0.0 && std::isfinite(layers[j].d)))
            refuse_layer(j, "has the thickness " + format_number(layers[j].d) +
                                "; an inner layer's must be finite and not negative");
    }
    if (layers[0].n.im != 0.0)
        refuse_layer(0, "is the medium the light comes from and must be lossless, not " +
                            index_text(layers[0].n));
}

void check_incidence(double omega, double tangential_index, double first_index) {
    if (!(omega > 0.0 && std::isfinite(omega)))
        throw RefusedInput("the free-space wave number must be positive and finite, not " +
                           format_number(omega));
    if (!(std::fabs(tangential_index) <= first_index))
        throw RefusedInput("the tangential index " + format_number(tangential_index) +
                           " is not a propagating wave of the first medium (|n0*sin(theta)| <= " +
                           format_number(first_index) + ")");
}

StackResponse::StackResponse(std::vector<ComplexLayer> layers, Polarization polarization)
    : layers_(std::move(layers)), polarization_(polarization) {
    check_illuminated_stack(layers_);
    // -0 as an imaginary part would put the square roots on the wrong side
    // of their cut.
    for (ComplexLayer& layer : layers_) layer.n.im = layer.n.im + 0.0;
    std::vector<Complex> indices;
    for (const ComplexLayer& layer : layers_) {
        const std::size_t k = distinct(indices, layer.n, same);
        if (k == permittivities_.size()) permittivities_.push_back(layer.n * layer.n);
        layer_index_.push_back(k);
    }
    std::vector<std::pair<std::size_t, double>> phases;
    for (std::size_t j = 1; j + 1 < layers_.size(); ++j) {
        const std::pair<std::size_t, double> phase{layer_index_[j], layers_[j].d};
        layer_phase_.push_back(distinct(phases, phase, [](const auto& a, const auto& b) {
            return a.first == b.first && a.second == b.second;
        }));
    }
    for (const auto& phase : phases) {
        phase_index_.push_back(phase.first);
        phase_thickness_.push_back(phase.second);
    }
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    for (std::size_t j = 0; j + 1 < layers_.size(); ++j)
        interface_.push_back(distinct(
            pairs, std::pair<std::size_t, std::size_t>{layer_index_[j], layer_index_[j + 1]},
            [](const auto& a, const auto& b) { return a == b; }));
    for (const auto& pair : pairs) {
        pair_left_.push_back(pair.first);
        pair_right_.push_back(pair.second);
    }
    q_.resize(permittivities_.size());
    admittance_.resize(permittivities_.size());
    single_.resize(phases.size());
    double_.resize(phases.size());
    reflection_.resize(pairs.size());
    transmission_.resize(pairs.size());
    block_single_.resize(block * phases.size());
    block_double_.resize(block * phases.size());
    block_reflection_.resize(block * pairs.size());
    block_transmission_.resize(block * pairs.size());
}

void StackResponse::prepare(double omega, double tangential_index) {
    check_incidence(omega, tangential_index, layers_[0].n.re);
    const bool tm = is_tm(polarization_);
    const Complex u2 = from_real(tangential_index * tangential_index);
    for (std::size_t k = 0; k < permittivities_.size(); ++k) {
        // Im(n^2 - u^2) = 2*n'*n'' >= 0, so the principal root has Im q >= 0:
        // the wave decays, or at least does not grow, away from its source.
        const Complex q = csqrt(permittivities_[k] - u2);
        q_[k] = q;
        admittance_[k] = tm ? q / permittivities_[k] : q;
    }
    for (std::size_t p = 0; p < single_.size(); ++p) {
        const Complex phase = q_[phase_index_[p]] * from_real(omega * phase_thickness_[p]);
        const Complex e = cexp(Complex{-phase.im, phase.re});
        single_[p] = e;
        double_[p] = e * e;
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
    }
}

// From the last interface towards the first: `reflected` and `transmitted`
// are the coefficients of everything behind interface j-1, seen from layer
// j-1; each step adds one layer with its multiple reflections,
//     r <- (r_i + r e2) / (1 + r_i r e2),   t <- t_i e1 t / (1 + r_i r e2),
// r_i, t_i those of the interface and e1 = e^{i*omega*q*d}, e2 = e1^2, of
// modulus at most 1.
Response StackResponse::solve(std::vector<LayerWave>* waves) {
    const std::size_t last = layers_.size() - 1;
    Complex reflected = reflection_[interface_[last - 1]];
    Complex transmitted = transmission_[interface_[last - 1]];
    std::vector<Complex> denominators;
    if (waves != nullptr) {
        waves->assign(layers_.size(), LayerWave{complex_zero, complex_zero, complex_zero});
        denominators.assign(layers_.size(), from_real(1.0));
    }
    for (std::size_t j = last - 1; j >= 1; --j) {
        const std::size_t phase = layer_phase_[j - 1];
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
        for (std::size_t j = 0; j <= last; ++j) w[j].q = q_[layer_index_[j]];
        w[0].forward = from_real(1.0);
        w[0].backward = reflected;
        Complex arriving = from_real(1.0);  // forward wave at the far edge of layer j-1
        for (std::size_t j = 1; j <= last; ++j) {
            const Complex forward = (transmission_[interface_[j - 1]] * arriving) * denominators[j];
            w[j].forward = forward;
            if (j == last) break;
            const Complex single = single_[layer_phase_[j - 1]];
            arriving = forward * single;
            w[j].backward = w[j].backward * arriving;
        }
        w[last].backward = complex_zero;
    }
    return response;
}

Response StackResponse::at(double omega, double tangential_index) {
    prepare(omega, tangential_index);
    return solve(nullptr);
}

void StackResponse::at_block(const double* omega, const double* tangential_index,
                             std::size_t count, Response* out) {
    if (count == 0 || count > block) return;
    Complex incident[block];
    Complex leaving[block];
    for (std::size_t s = 0; s < count; ++s) {
        prepare(omega[s], tangential_index[s]);
        for (std::size_t p = 0; p < single_.size(); ++p) {
            block_single_[p * block + s] = single_[p];
            block_double_[p * block + s] = double_[p];
        }
        for (std::size_t i = 0; i < reflection_.size(); ++i) {
            block_reflection_[i * block + s] = reflection_[i];
            block_transmission_[i * block + s] = transmission_[i];
        }
        incident[s] = admittance_[layer_index_[0]];
        leaving[s] = admittance_[layer_index_.back()];
    }
    // The recursion of solve(), for every point of the block at each layer.
    const std::size_t last = layers_.size() - 1;
    Complex reflected[block];
    Complex transmitted[block];
    const std::size_t first_pair = interface_[last - 1] * block;
    for (std::size_t s = 0; s < count; ++s) {
        reflected[s] = block_reflection_[first_pair + s];
        transmitted[s] = block_transmission_[first_pair + s];
    }
    for (std::size_t j = last - 1; j >= 1; --j) {
        const std::size_t phase = layer_phase_[j - 1] * block;
        const std::size_t pair = interface_[j - 1] * block;
        for (std::size_t s = 0; s < count; ++s) {
            const Complex r_i = block_reflection_[pair + s];
            const Complex re2 = reflected[s] * block_double_[phase + s];
            const Complex inverse = reciprocal(from_real(1.0) + r_i * re2);
            reflected[s] = (r_i + re2) * inverse;
            transmitted[s] =
                ((block_transmission_[pair + s] * block_single_[phase + s]) * transmitted[s]) * inverse;
        }
    }
    for (std::size_t s = 0; s < count; ++s) {
        Response response{reflected[s], transmitted[s], squared_modulus(reflected[s]), 0.0};
        if (incident[s].re > 0.0)
            response.T = (leaving[s].re / incident[s].re) * squared_modulus(transmitted[s]);
        else if (layer_index_.back() == layer_index_[0])
            response.T = squared_modulus(transmitted[s]);
        out[s] = response;
    }
}

std::vector<LayerWave> StackResponse::waves(double omega, double tangential_index) {
    prepare(omega, tangential_index);
    std::vector<LayerWave> result;
    solve(&result);
    return result;
}

}  // namespace ondulo
