#include "plasmon_reach.hpp"

#include <algorithm>
#include <cmath>

namespace ondulo {
namespace {

double modulus(Complex z) { return std::hypot(z.re, z.im); }

}  // namespace

PlasmonReach plasmon_reach(const std::vector<ComplexLayer>& given, double omega) {
    // Neighbours of one index are one layer: a film written as two halves
    // is the film.
    std::vector<ComplexLayer> layers;
    for (const ComplexLayer& layer : given) {
        if (!layers.empty() && layers.back().n.re == layer.n.re && layers.back().n.im == layer.n.im)
            layers.back().d += layer.d;
        else
            layers.push_back(layer);
    }
    PlasmonReach out{0.0, true, false};
    std::vector<Complex> eps;
    eps.reserve(layers.size());
    double largest = 0.0;
    for (const ComplexLayer& layer : layers) {
        eps.push_back(layer.n * layer.n);
        largest = std::max(largest, modulus(layer.n));
        out.metal = out.metal || eps.back().re < 0.0;
    }
    out.reach = largest;
    if (!out.metal) return out;
    const double cap = 1e4 * largest;
    double surface = 0.0;
    for (std::size_t i = 0; i < eps.size(); ++i) {
        if (!(eps[i].re < 0.0)) continue;
        for (std::size_t j = 0; j < eps.size(); ++j) {
            if (eps[j].re < 0.0) continue;
            const Complex sum = eps[i] + eps[j];
            const double size = std::sqrt(modulus(eps[i] * eps[j]) / modulus(sum));
            if (!std::isfinite(size) || modulus(sum) <= 1e-12 * modulus(eps[i])) {
                out.bounded = false;
                continue;
            }
            surface = std::max(surface, size);
        }
    }
    double thin = 0.0;
    for (std::size_t j = 1; j + 1 < eps.size(); ++j) {
        const double depth = omega * layers[j].d;
        if (!(depth > 0.0)) continue;  // a layer of no thickness is no layer
        const Complex ea = eps[j - 1];
        const Complex eb = eps[j + 1];
        const Complex ej = eps[j];
        const bool opposite = (ej.re < 0.0) != (ea.re < 0.0) || (ej.re < 0.0) != (eb.re < 0.0);
        if (!opposite) continue;
        const Complex t = ej * (ea + eb) / (ea * eb + ej * ej) * from_real(-1.0);
        // Re artanh(t) = log(|1 + t| / |1 - t|) / 2, the same on every
        // branch; a root with Re neff > 0 on the proper sheet (every g near
        // +neff) needs it positive. t = -1 is a neighbour equal to the layer,
        // t = 1 an interface at its resonance (ej = -ea or -eb).
        const double real_part = 0.5 * std::log(modulus(from_real(1.0) + t) / modulus(from_real(1.0) - t));
        if (!(real_part > 0.0)) continue;
        const double size = std::sqrt(2.0) * real_part / depth;
        if (!std::isfinite(size)) {
            out.bounded = false;
            continue;
        }
        thin = std::max(thin, size);
    }
    out.reach = std::max({largest, surface, thin > 0.0 ? surface + thin : 0.0});
    if (!(out.reach <= cap)) {
        out.bounded = false;
        out.reach = cap;
    }
    return out;
}

}  // namespace ondulo
