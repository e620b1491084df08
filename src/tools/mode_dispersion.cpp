#include "mode_dispersion.hpp"

#include <cmath>
#include <limits>
#include <string>

#include "errors.hpp"

namespace ondulo {

namespace {

constexpr double pi = 3.14159265358979323846;

// The highest Stumpff index that three derivatives of c_1 reach.
constexpr unsigned stumpff_count = 8;

// c_0 ... c_7 at x.
std::array<double, stumpff_count> stumpff_values(double x) {
    std::array<double, stumpff_count> c{};
    if (std::fabs(x) < 4.0) {
        // sum_i (-x)^i / (k + 2i)!: 18 terms leave less than 1e-17 of the sum.
        for (unsigned k = 0; k < stumpff_count; ++k) {
            double factorial = 1.0;
            for (unsigned m = 2; m <= k; ++m) factorial = factorial * static_cast<double>(m);
            double term = 1.0 / factorial;
            double sum = term;
            for (unsigned i = 1; i < 18; ++i) {
                const double a = static_cast<double>(k + 2 * i - 1);
                const double b = static_cast<double>(k + 2 * i);
                term = -term * x / (a * b);
                sum = sum + term;
            }
            c[k] = sum;
        }
        return c;
    }
    if (x > 0.0) {
        const double root = std::sqrt(x);
        c[0] = std::cos(root);
        c[1] = std::sin(root) / root;
    } else {
        const double root = std::sqrt(-x);
        c[0] = std::cosh(root);
        c[1] = std::sinh(root) / root;
    }
    double factorial = 1.0;  // k!
    for (unsigned k = 0; k + 2 < stumpff_count; ++k) {
        if (k > 1) factorial = factorial * static_cast<double>(k);
        c[k + 2] = (1.0 / factorial - c[k]) / x;
    }
    return c;
}

[[noreturn]] void refuse(const std::string& message) { throw RefusedInput(message); }

void check_inputs(const std::vector<Layer>& layers, double omega, double beta,
                  const std::vector<WavelengthDerivatives>& dn_dlambda) {
    if (layers.size() < 2)
        refuse("the dispersion of a mode needs at least two layers, got " +
               std::to_string(layers.size()));
    if (!(std::isfinite(omega) && omega > 0.0))
        refuse("omega must be positive and finite, not " + format_number(omega));
    for (std::size_t j = 0; j < layers.size(); ++j) {
        if (!(std::isfinite(layers[j].n) && layers[j].n > 0.0))
            refuse("the index of layer " + std::to_string(j) + " must be positive and finite, not " +
                   format_number(layers[j].n));
        const bool inner = j > 0 && j + 1 < layers.size();
        if (inner && !(std::isfinite(layers[j].d) && layers[j].d >= 0.0))
            refuse("the thickness of layer " + std::to_string(j) +
                   " must be finite and not negative, not " + format_number(layers[j].d));
    }
    if (!(std::isfinite(beta) && beta > omega * layers.front().n && beta > omega * layers.back().n))
        refuse("beta = " + format_number(beta) +
               " is not above both outer light lines: the mode is not bound");
    if (dn_dlambda.size() != layers.size())
        refuse("the wavelength derivatives need one entry per layer, " +
               std::to_string(layers.size()) + ", not " + std::to_string(dn_dlambda.size()));
    for (std::size_t j = 0; j < dn_dlambda.size(); ++j)
        for (double value : dn_dlambda[j])
            if (!std::isfinite(value))
                refuse("the wavelength derivatives of layer " + std::to_string(j) +
                       " must be finite, not " + format_number(value));
}

// The index jets of every layer at the omega jet: n(lambda(omega)) with
// lambda = 2*pi/omega, composed from the wavelength derivatives.
std::vector<Jet> index_jets(const std::vector<Layer>& layers, const Jet& omega,
                            const std::vector<WavelengthDerivatives>& dn_dlambda) {
    const Jet wavelength = (2.0 * pi) * reciprocal(omega);
    std::vector<Jet> index;
    index.reserve(layers.size());
    for (std::size_t j = 0; j < layers.size(); ++j) {
        const WavelengthDerivatives& d = dn_dlambda[j];
        if (d[0] == 0.0 && d[1] == 0.0 && d[2] == 0.0) {
            index.push_back(Jet::constant(layers[j].n));
            continue;
        }
        index.push_back(compose({layers[j].n, d[0], d[1], d[2]}, wavelength));
    }
    return index;
}

}  // namespace

std::array<double, jet_order + 1> stumpff_derivatives(unsigned k, double x) {
    if (k > 1) throw InternalFailure("stumpff_derivatives: k must be 0 or 1");
    const std::array<double, stumpff_count> c = stumpff_values(x);
    // The m-th derivative as a combination of c_0 ... c_7, by the rule
    // d c_i/dx = (i c_{i+2} - c_{i+1}) / 2 applied m times to c_k.
    std::array<double, stumpff_count> weights{};
    weights[k] = 1.0;
    std::array<double, jet_order + 1> result{};
    for (std::size_t m = 0; m <= jet_order; ++m) {
        double sum = 0.0;
        for (unsigned i = 0; i < stumpff_count; ++i) sum = sum + weights[i] * c[i];
        result[m] = sum;
        std::array<double, stumpff_count> next{};
        for (unsigned i = 0; i + 2 < stumpff_count; ++i) {
            if (weights[i] == 0.0) continue;
            next[i + 2] = next[i + 2] + weights[i] * static_cast<double>(i) / 2.0;
            next[i + 1] = next[i + 1] - weights[i] / 2.0;
        }
        weights = next;
    }
    return result;
}

Jet dispersion_function_jet(const std::vector<Layer>& layers, const std::vector<Jet>& index,
                            const Jet& omega, const Jet& beta, Polarization polarization) {
    if (index.size() != layers.size() || layers.size() < 2)
        throw InternalFailure("dispersion_function_jet: one index jet per layer, two layers or more");
    const bool tm = polarization == Polarization::TM;
    const Jet omega2 = omega * omega;
    const Jet beta2 = beta * beta;
    const auto weight = [&](std::size_t j) {
        return tm ? index[j] * index[j] : Jet::constant(1.0);
    };
    const Jet gamma_first = sqrt(beta2 - index.front() * index.front() * omega2);
    Jet u = Jet::constant(1.0);
    Jet v = gamma_first / weight(0);
    for (std::size_t j = 1; j + 1 < layers.size(); ++j) {
        const double d = layers[j].d;
        const Jet w = weight(j);
        const Jet q = index[j] * index[j] * omega2 - beta2;
        const Jet x = (d * d) * q;
        const Jet c = compose(stumpff_derivatives(0, x.c[0]), x);
        const Jet s = d * compose(stumpff_derivatives(1, x.c[0]), x);
        const Jet next_u = c * u + s * w * v;
        const Jet next_v = c * v - (q * s / w) * u;
        // Scaling by a plain number scales F by it: the zero and the solved
        // coefficients stay, and thick evanescent layers cannot overflow.
        const double size = std::fabs(next_u.c[0]) + std::fabs(next_v.c[0]);
        const double scale = size > 0.0 && std::isfinite(size) ? 1.0 / size : 1.0;
        u = scale * next_u;
        v = scale * next_v;
    }
    const Jet gamma_last = sqrt(beta2 - index.back() * index.back() * omega2);
    return v + (gamma_last / weight(layers.size() - 1)) * u;
}

PropagationDerivatives propagation_derivatives(const std::vector<Layer>& layers, double omega,
                                               Polarization polarization, double beta,
                                               const std::vector<WavelengthDerivatives>& dn_dlambda) {
    check_inputs(layers, omega, beta, dn_dlambda);
    // F_beta: beta the variable, omega and the indices fixed.
    std::vector<Jet> fixed;
    fixed.reserve(layers.size());
    for (const Layer& layer : layers) fixed.push_back(Jet::constant(layer.n));
    const double slope =
        dispersion_function_jet(layers, fixed, Jet::constant(omega), Jet::variable(beta),
                                polarization)
            .c[1];
    if (!(std::isfinite(slope) && slope != 0.0))
        refuse("the dispersion function does not change with beta at beta = " +
               format_number(beta) + ": no simple mode there");
    const Jet variable = Jet::variable(omega);
    const std::vector<Jet> index = index_jets(layers, variable, dn_dlambda);
    // The t^k coefficient of F(beta(omega + t), omega + t) is F_beta * b_k plus
    // terms of the lower coefficients: with b_k = 0 it is the remainder.
    Jet series = Jet::constant(beta);
    for (std::size_t k = 1; k <= jet_order; ++k) {
        const Jet value = dispersion_function_jet(layers, index, variable, series, polarization);
        series.c[k] = -value.c[k] / slope;
    }
    return PropagationDerivatives{series.c[1], 2.0 * series.c[2], 6.0 * series.c[3]};
}

}  // namespace ondulo
