#pragma once
// The real field of the solution that decays into the first medium, carried
// layer by layer with cos/sin and cosh/sinh, and its zeros counted by sign
// changes on a fine grid: a count of guided modes that shares nothing with the
// angle method under test.
#include <cmath>
#include <vector>

#include "layer.hpp"

namespace testing_support {

// u and the flux p*u' (p = 1 for TE, 1/n^2 for TM) at one position.
struct FieldState {
    double u;
    double flux;
};

inline double weight(double n, bool tm) { return tm ? 1.0 / (n * n) : 1.0; }

// The state after a distance x in a layer of index n.
inline FieldState advance(FieldState at, double n, double x, double omega, double beta, bool tm) {
    const double p = weight(n, tm);
    const double radicand = (omega * n) * (omega * n) - beta * beta;
    const double slope = at.flux / p;  // u'
    if (radicand > 0.0) {
        const double k = std::sqrt(radicand);
        return {at.u * std::cos(k * x) + slope / k * std::sin(k * x),
                p * (-at.u * k * std::sin(k * x) + slope * std::cos(k * x))};
    }
    if (radicand < 0.0) {
        const double g = std::sqrt(-radicand);
        return {at.u * std::cosh(g * x) + slope / g * std::sinh(g * x),
                p * (at.u * g * std::sinh(g * x) + slope * std::cosh(g * x))};
    }
    return {at.u + slope * x, at.flux};
}

// The decaying solution at the first interface: u = e^{gamma x} in the first medium.
inline FieldState start(const std::vector<ondulo::Layer>& layers, double omega, double beta,
                        bool tm) {
    const double n = layers.front().n;
    const double g = std::sqrt(beta * beta - (omega * n) * (omega * n));
    return {1.0, weight(n, tm) * g};
}

// Zeros of the decaying solution on the whole line, for beta above both outer
// light lines: sign changes on `samples` points per inner layer, and the one
// zero the last medium can add (u = A e^{g xi} + B e^{-g xi} vanishes at some
// xi > 0 exactly when -B/A > 1).
inline unsigned sampled_zero_count(const std::vector<ondulo::Layer>& layers, double omega,
                                   bool tm, double beta, int samples = 64) {
    FieldState state = start(layers, omega, beta, tm);
    double last_sign = 1.0;
    unsigned zeros = 0;
    for (std::size_t j = 1; j + 1 < layers.size(); ++j) {
        const ondulo::Layer& layer = layers[j];
        for (int i = 1; i <= samples; ++i) {
            const double x = layer.d * i / samples;
            const double u = advance(state, layer.n, x, omega, beta, tm).u;
            if (u != 0.0) {
                if ((u > 0.0) != (last_sign > 0.0)) ++zeros;
                last_sign = u;
            }
        }
        state = advance(state, layer.n, layer.d, omega, beta, tm);
    }
    const double n = layers.back().n;
    const double g = std::sqrt(beta * beta - (omega * n) * (omega * n));
    const double ratio = state.flux / (weight(n, tm) * g);  // u'/g
    const double grow = 0.5 * (state.u + ratio);
    const double fall = 0.5 * (state.u - ratio);
    if (grow != 0.0 && -fall / grow > 1.0) ++zeros;
    return zeros;
}

}  // namespace testing_support
