#include "mode_dispersion.hpp"

#include <cmath>
#include <string>

#include "bound_mode_inputs.hpp"
#include "complex.hpp"
#include "errors.hpp"
#include "message_number.hpp"

namespace ondulo {

namespace {

constexpr double pi = 3.14159265358979323846;

// The highest Stumpff index that three derivatives of c_1 reach.
constexpr unsigned stumpff_count = 8;

double magnitude(double x) { return std::fabs(x); }
double magnitude(Complex z) { return std::fabs(z.re) + std::fabs(z.im); }

// cos(sqrt(x)) and sin(sqrt(x))/sqrt(x) away from 0.
std::array<double, 2> trigonometric_pair(double x) {
    if (x > 0.0) {
        const double root = std::sqrt(x);
        return {std::cos(root), std::sin(root) / root};
    }
    const double root = std::sqrt(-x);
    return {std::cosh(root), std::sinh(root) / root};
}

std::array<Complex, 2> trigonometric_pair(Complex x) {
    // With r = sqrt(x): cos r = (e^{ir} + e^{-ir})/2, sin r = (e^{ir} - e^{-ir})/(2i).
    const Complex root = csqrt(x);
    const Complex up = cexp(plus_i * root);
    const Complex down = cexp(minus_i * root);
    const Complex half = from_real(0.5);
    return {half * (up + down), (half * (up - down)) / (plus_i * root)};
}

// c_0 ... c_7 at x.
template <class T>
std::array<T, stumpff_count> stumpff_values(T x) {
    std::array<T, stumpff_count> c{};
    if (magnitude(x) < 4.0) {
        // sum_i (-x)^i / (k + 2i)!: 18 terms leave less than 1e-17 of the sum.
        for (unsigned k = 0; k < stumpff_count; ++k) {
            double factorial = 1.0;
            for (unsigned m = 2; m <= k; ++m) factorial = factorial * static_cast<double>(m);
            T term = coefficient<T>(1.0 / factorial);
            T sum = term;
            for (unsigned i = 1; i < 18; ++i) {
                const double a = static_cast<double>(k + 2 * i - 1);
                const double b = static_cast<double>(k + 2 * i);
                term = -(term * x) / coefficient<T>(a * b);
                sum = sum + term;
            }
            c[k] = sum;
        }
        return c;
    }
    const auto pair = trigonometric_pair(x);
    c[0] = pair[0];
    c[1] = pair[1];
    double factorial = 1.0;  // k!
    for (unsigned k = 0; k + 2 < stumpff_count; ++k) {
        if (k > 1) factorial = factorial * static_cast<double>(k);
        c[k + 2] = (coefficient<T>(1.0 / factorial) - c[k]) / x;
    }
    return c;
}

// The m-th derivatives, m = 0 to 3, of c_k as combinations of c_0 ... c_7,
// by the rule d c_i/dx = (i c_{i+2} - c_{i+1}) / 2 applied m times to c_k.
template <class T>
std::array<T, jet_order + 1> stumpff_derivatives_of(unsigned k, T x) {
    if (k > 1) throw InternalFailure("stumpff_derivatives: k must be 0 or 1");
    const std::array<T, stumpff_count> c = stumpff_values(x);
    std::array<double, stumpff_count> weights{};
    weights[k] = 1.0;
    std::array<T, jet_order + 1> result{};
    for (std::size_t m = 0; m <= jet_order; ++m) {
        T sum = coefficient<T>(0.0);
        for (unsigned i = 0; i < stumpff_count; ++i)
            if (weights[i] != 0.0) sum = sum + coefficient<T>(weights[i]) * c[i];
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

// F on jets: (U, V) carried from the first interface to the last.
template <class T>
BasicJet<T> dispersion_function_of(const std::vector<double>& thickness,
                                   const std::vector<BasicJet<T>>& index,
                                   const BasicJet<T>& omega, const BasicJet<T>& beta,
                                   Polarization polarization) {
    using J = BasicJet<T>;
    if (index.size() != thickness.size() || thickness.size() < 2)
        throw InternalFailure("dispersion_function_jet: one index jet per layer, two layers or more");
    const bool tm = polarization == Polarization::TM;
    const J omega2 = omega * omega;
    const J beta2 = beta * beta;
    const auto weight = [&](std::size_t j) {
        return tm ? index[j] * index[j] : J::constant(coefficient<T>(1.0));
    };
    const J gamma_first = sqrt(beta2 - index.front() * index.front() * omega2);
    J u = J::constant(coefficient<T>(1.0));
    J v = gamma_first / weight(0);
    for (std::size_t j = 1; j + 1 < thickness.size(); ++j) {
        const double d = thickness[j];
        const J w = weight(j);
        const J q = index[j] * index[j] * omega2 - beta2;
        const J x = (d * d) * q;
        const J c = compose(stumpff_derivatives_of(0, x.c[0]), x);
        const J s = d * compose(stumpff_derivatives_of(1, x.c[0]), x);
        const J next_u = c * u + s * w * v;
        const J next_v = c * v - (q * s / w) * u;
        // Scaling by a plain number scales F by it: the zero and the solved
        // coefficients stay, and thick evanescent layers cannot overflow.
        const double size = magnitude(next_u.c[0]) + magnitude(next_v.c[0]);
        const double scale = size > 0.0 && std::isfinite(size) ? 1.0 / size : 1.0;
        u = scale * next_u;
        v = scale * next_v;
    }
    const J gamma_last = sqrt(beta2 - index.back() * index.back() * omega2);
    return v + (gamma_last / weight(thickness.size() - 1)) * u;
}

// The index jets of every layer at the omega jet: n(lambda(omega)) with
// lambda = 2*pi/omega, composed from the wavelength derivatives.
template <class T>
std::vector<BasicJet<T>> index_jets(const std::vector<T>& n, const BasicJet<T>& omega,
                                    const std::vector<std::array<T, 3>>& dn_dlambda) {
    const BasicJet<T> wavelength = (2.0 * pi) * reciprocal(omega);
    std::vector<BasicJet<T>> index;
    index.reserve(n.size());
    for (std::size_t j = 0; j < n.size(); ++j) {
        const std::array<T, 3>& d = dn_dlambda[j];
        if (magnitude(d[0]) == 0.0 && magnitude(d[1]) == 0.0 && magnitude(d[2]) == 0.0) {
            index.push_back(BasicJet<T>::constant(n[j]));
            continue;
        }
        index.push_back(compose(std::array<T, jet_order + 1>{n[j], d[0], d[1], d[2]}, wavelength));
    }
    return index;
}

// b_1, b_2, b_3 of beta(omega + t) = beta + b_1 t + b_2 t^2 + b_3 t^3.
template <class T>
std::array<T, 3> solve_orders(const std::vector<double>& thickness, const std::vector<T>& n,
                              double omega, Polarization polarization, T beta,
                              const std::vector<std::array<T, 3>>& dn_dlambda) {
    using J = BasicJet<T>;
    // F_beta: beta the variable, omega and the indices fixed.
    std::vector<J> fixed;
    fixed.reserve(n.size());
    for (const T& value : n) fixed.push_back(J::constant(value));
    const T slope = dispersion_function_of(thickness, fixed, J::constant(coefficient<T>(omega)),
                                           J::variable(beta), polarization)
                        .c[1];
    if (!(std::isfinite(magnitude(slope)) && magnitude(slope) != 0.0))
        throw RefusedInput("the dispersion function does not change with beta there: no simple "
                           "mode");
    const J variable = J::variable(coefficient<T>(omega));
    const std::vector<J> index = index_jets(n, variable, dn_dlambda);
    // The t^k coefficient of F(beta(omega + t), omega + t) is F_beta * b_k plus
    // terms of the lower coefficients: with b_k = 0 it is the remainder.
    J series = J::constant(beta);
    for (std::size_t k = 1; k <= jet_order; ++k) {
        const J value = dispersion_function_of(thickness, index, variable, series, polarization);
        series.c[k] = -value.c[k] / slope;
    }
    return {series.c[1], series.c[2], series.c[3]};
}

[[noreturn]] void refuse(const std::string& message) { throw RefusedInput(message); }

void check_inputs(const std::vector<Layer>& layers, double omega, double beta,
                  const std::vector<WavelengthDerivatives>& dn_dlambda) {
    check_bound_mode(layers, omega, beta, "the dispersion of a mode");
    if (dn_dlambda.size() != layers.size())
        refuse("the wavelength derivatives need one entry per layer, " +
               std::to_string(layers.size()) + ", not " + std::to_string(dn_dlambda.size()));
    for (std::size_t j = 0; j < dn_dlambda.size(); ++j)
        for (double value : dn_dlambda[j])
            if (!std::isfinite(value))
                refuse("the wavelength derivatives of layer " + std::to_string(j) +
                       " must be finite, not " + message_number(value));
}

}  // namespace

std::array<double, jet_order + 1> stumpff_derivatives(unsigned k, double x) {
    return stumpff_derivatives_of(k, x);
}

std::array<Complex, jet_order + 1> stumpff_derivatives(unsigned k, Complex x) {
    return stumpff_derivatives_of(k, x);
}

Jet dispersion_function_jet(const std::vector<Layer>& layers, const std::vector<Jet>& index,
                            const Jet& omega, const Jet& beta, Polarization polarization) {
    std::vector<double> thickness;
    for (const Layer& layer : layers) thickness.push_back(layer.d);
    return dispersion_function_of(thickness, index, omega, beta, polarization);
}

PropagationDerivatives propagation_derivatives(const std::vector<Layer>& layers, double omega,
                                               Polarization polarization, double beta,
                                               const std::vector<WavelengthDerivatives>& dn_dlambda) {
    check_inputs(layers, omega, beta, dn_dlambda);
    std::vector<double> thickness, n;
    for (const Layer& layer : layers) {
        thickness.push_back(layer.d);
        n.push_back(layer.n);
    }
    const std::array<double, 3> b =
        solve_orders(thickness, n, omega, polarization, beta, dn_dlambda);
    return PropagationDerivatives{b[0], 2.0 * b[1], 6.0 * b[2]};
}

ComplexPropagationDerivatives complex_propagation_derivatives(
    const std::vector<ComplexLayer>& layers, double omega, Polarization polarization, Complex beta,
    const std::vector<ComplexWavelengthDerivatives>& dn_dlambda) {
    if (layers.size() < 2)
        refuse("the dispersion of a mode needs at least two layers, got " +
               std::to_string(layers.size()));
    if (!(std::isfinite(omega) && omega > 0.0))
        refuse("omega must be positive and finite, not " + message_number(omega));
    std::vector<double> thickness;
    std::vector<Complex> n;
    for (std::size_t j = 0; j < layers.size(); ++j) {
        const Complex index = layers[j].n;
        if (!(std::isfinite(index.re) && std::isfinite(index.im)) || is_zero(index))
            refuse("the index of layer " + std::to_string(j) + " must be finite and not 0");
        const bool inner = j > 0 && j + 1 < layers.size();
        if (inner && !(std::isfinite(layers[j].d) && layers[j].d >= 0.0))
            refuse("the thickness of layer " + std::to_string(j) +
                   " must be finite and not negative, not " + message_number(layers[j].d));
        thickness.push_back(layers[j].d);
        n.push_back(index);
    }
    if (!(std::isfinite(beta.re) && std::isfinite(beta.im)))
        refuse("beta must be finite");
    const Complex w = from_real(omega);
    // A guided mode is a slow wave in both outer media, Re(beta^2 - n^2 omega^2)
    // > 0: the principal root there is the decaying one, away from its cut.
    for (const Complex outer : {n.front(), n.back()}) {
        const Complex squared = beta * beta - outer * outer * w * w;
        if (!(squared.re > 0.0))
            refuse("beta = " + message_number(beta.re) + " + " + message_number(beta.im) +
                   "i is not a slow wave in both outer media: not a guided mode");
    }
    if (dn_dlambda.size() != layers.size())
        refuse("the wavelength derivatives need one entry per layer, " +
               std::to_string(layers.size()) + ", not " + std::to_string(dn_dlambda.size()));
    for (std::size_t j = 0; j < dn_dlambda.size(); ++j)
        for (const Complex value : dn_dlambda[j])
            if (!(std::isfinite(value.re) && std::isfinite(value.im)))
                refuse("the wavelength derivatives of layer " + std::to_string(j) +
                       " must be finite");
    const std::array<Complex, 3> b = solve_orders(thickness, n, omega, polarization, beta, dn_dlambda);
    return ComplexPropagationDerivatives{b[0], from_real(2.0) * b[1], from_real(6.0) * b[2]};
}

}  // namespace ondulo
