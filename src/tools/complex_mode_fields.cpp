#include "complex_mode_fields.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <string>

#include "errors.hpp"
#include "field.hpp"

namespace ondulo {
namespace {

using cplx = std::complex<double>;

constexpr double infinity = std::numeric_limits<double>::infinity();

cplx to_std(Complex z) { return {z.re, z.im}; }
Complex from_std(cplx z) { return Complex{z.real(), z.imag()}; }

bool finite(cplx z) { return std::isfinite(z.real()) && std::isfinite(z.imag()); }

// sin(z)/z, 1 at 0.
cplx sinc(cplx z) {
    if (std::abs(z) < 0.125) {
        const cplx z2 = z * z;
        return 1.0 + z2 * (-1.0 / 6 + z2 * (1.0 / 120 + z2 * (-1.0 / 5040 + z2 / 362880.0)));
    }
    return std::sin(z) / z;
}

// u and v = p du/dX at s past the left interface of an inner layer.
struct State {
    cplx u;
    cplx v;
};

State inner_state(cplx q, cplx p, cplx u, cplx v, double s) {
    const cplx k = std::sqrt(q);
    const cplx c = std::cos(k * s);
    const cplx sn = s * sinc(k * s);  // sin(ks)/k
    return State{c * u + sn * v / p, c * v - p * q * sn * u};
}

// The integral of u^2 over [0, L] of an inner layer, u = A cos(ks) + C sin(ks)/k.
cplx inner_square_integral(cplx q, cplx a, cplx c, double length) {
    const cplx k = std::sqrt(q);
    const cplx z = 2.0 * k * length;
    const cplx cos_part = 0.5 * length * (1.0 + sinc(z));
    const cplx half = sinc(k * length);
    const cplx cross = 0.5 * length * length * half * half;
    cplx sin_part;
    if (std::abs(z) < 0.5) {
        const cplx z2 = z * z;
        sin_part = 0.5 * length * 4.0 * length * length *
                   (1.0 / 6 + z2 * (-1.0 / 120 + z2 * (1.0 / 5040 + z2 * (-1.0 / 362880 + z2 / 39916800.0))));
    } else {
        sin_part = 0.5 * length * (1.0 - sinc(z)) / (k * k);
    }
    return a * a * cos_part + 2.0 * a * c * cross + c * c * sin_part;
}

}  // namespace

ComplexProfile complex_profile(const std::vector<ComplexLayer>& layers, double omega,
                               Polarization polarization, Complex neff, const OuterRoots& roots) {
    const ComplexDispersion check(layers, omega, polarization);  // refuses what it cannot treat
    const bool tm = is_tm(polarization);
    const cplx n2 = to_std(neff) * to_std(neff);
    ComplexProfile profile{polarization, omega, neff, roots, {}, from_real(1.0), false, complex_zero};
    const cplx g_first = to_std(roots.first);
    const cplx g_last = to_std(roots.last);
    cplx u = 1.0;
    cplx v = 0.0;
    double edge = 0.0;
    cplx integral = 0.0;  // of p u^2 over X
    for (std::size_t j = 0; j < layers.size(); ++j) {
        const cplx square = to_std(layers[j].n) * to_std(layers[j].n);
        const cplx p = tm ? 1.0 / square : 1.0;
        const bool first = j == 0;
        const bool last = j + 1 == layers.size();
        ComplexProfileLayer layer{};
        layer.square = from_std(square);
        layer.weight = from_std(p);
        if (first) {
            v = p * g_first;
            layer.start = -infinity;
            layer.end = 0.0;
            integral += p / (2.0 * g_first);
        } else if (last) {
            layer.start = edge;
            layer.end = infinity;
            integral += p * u * u / (2.0 * g_last);
        } else {
            layer.start = edge;
            const double depth = omega * layers[j].d;
            edge += layers[j].d;
            layer.end = edge;
            const cplx q = square - n2;
            integral += p * inner_square_integral(q, u, v / p, depth);
            layer.u = from_std(u);
            layer.v = from_std(v);
            const State next = inner_state(q, p, u, v, depth);
            u = next.u;
            v = next.v;
            if (!finite(u) || !finite(v))
                throw RefusedInput("the mode's field overflows across layer " + std::to_string(j) +
                                   " (a thick absorbing or evanescent layer)");
            profile.layers.push_back(layer);
            continue;
        }
        layer.u = from_std(first ? cplx(1.0) : u);
        layer.v = from_std(first ? v : -p * g_last * u);
        profile.layers.push_back(layer);
    }
    const bool guided = roots.first.re > 0.0 && roots.last.re > 0.0;
    if (guided) {
        // int (Ex Hy - Ey Hx) dx = +-neff * integral / (omega * Z0) before the
        // factor; the factor makes it +1 (TE) or -1 (TM).
        const cplx product = to_std(neff) * integral / (omega * Z0);
        if (!(finite(product) && product != 0.0))
            throw RefusedInput("the mode's product integral is not finite and non-zero");
        profile.raw_product = from_std(tm ? -product : product);
        profile.factor = from_std(1.0 / std::sqrt(product));
        profile.normalised = true;
    }
    return profile;
}

ComplexModePower complex_mode_power(const ComplexProfile& profile) {
    if (!profile.normalised)
        throw RefusedInput("a leaky mode's field grows without bound in the media it radiates "
                           "into: its power over the whole line does not exist");
    // 16-point Gauss-Legendre nodes and weights on [-1, 1].
    static constexpr double nodes[8] = {0.0950125098376374, 0.2816035507792589, 0.4580167776572274,
                                        0.6178762444026438, 0.7554044083550030, 0.8656312023878318,
                                        0.9445750230732326, 0.9894009349916499};
    static constexpr double weights[8] = {0.1894506104550685, 0.1826034150449236, 0.1691565193950025,
                                          0.1495959888165767, 0.1246289712555339, 0.0951585116824928,
                                          0.0622535239386479, 0.0271524594117541};
    const cplx neff = to_std(profile.neff);
    const double omega = profile.omega;
    const auto& layers = profile.layers;
    std::vector<double> power(layers.size());
    double total = 0.0;
    for (std::size_t j = 0; j < layers.size(); ++j) {
        const ComplexProfileLayer& layer = layers[j];
        const cplx p = to_std(layer.weight);
        const double density = (neff * p).real();
        double integral = 0.0;  // of |u|^2 over X
        if (j == 0) {
            integral = 1.0 / (2.0 * profile.roots.first.re);
        } else if (j + 1 == layers.size()) {
            integral = std::norm(to_std(layer.u)) / (2.0 * profile.roots.last.re);
        } else {
            const cplx q = to_std(layer.square) - neff * neff;
            const double depth = omega * (layer.end - layer.start);
            const double reach = std::sqrt(std::abs(q)) * depth;
            const int pieces = 1 + static_cast<int>(std::min(reach, 1e6));
            const double width = depth / pieces;
            for (int piece = 0; piece < pieces; ++piece) {
                const double middle = (piece + 0.5) * width;
                for (int k = 0; k < 16; ++k) {
                    const double offset = (k < 8 ? -nodes[k] : nodes[k - 8]) * 0.5 * width;
                    const State state = inner_state(q, p, to_std(layer.u), to_std(layer.v), middle + offset);
                    integral += 0.5 * width * weights[k % 8] * std::norm(state.u);
                }
            }
        }
        power[j] = density * integral;
        total += power[j];
    }
    if (!(std::isfinite(total) && total > 0.0))
        throw RefusedInput("the mode carries no finite positive power");
    for (double& value : power) value /= total;
    // The integrals above are over X = omega*x, of the field before its factor,
    // in the units of the product integral that normalises it.
    return ComplexModePower{std::move(power), std::norm(to_std(profile.factor)) * total / (omega * Z0)};
}

std::vector<Complex> complex_index_sensitivities(const ComplexProfile& profile) {
    if (!profile.normalised)
        throw RefusedInput("a leaky mode's field grows without bound in the media it radiates "
                           "into: its integrals over the whole line do not exist");
    const bool tm = is_tm(profile.polarization);
    const cplx neff = to_std(profile.neff);
    const cplx g_first = to_std(profile.roots.first);
    const cplx g_last = to_std(profile.roots.last);
    const auto& layers = profile.layers;
    // Per layer, over X: int u^2 and int v^2 (v = p du/dX).
    std::vector<cplx> uu(layers.size());
    std::vector<cplx> vv(layers.size());
    cplx total = 0.0;  // int p u^2 dX, the whole line
    for (std::size_t j = 0; j < layers.size(); ++j) {
        const ComplexProfileLayer& layer = layers[j];
        const cplx p = to_std(layer.weight);
        if (j == 0) {
            uu[j] = 1.0 / (2.0 * g_first);
            vv[j] = p * p * g_first / 2.0;
        } else if (j + 1 == layers.size()) {
            const cplx u = to_std(layer.u);
            uu[j] = u * u / (2.0 * g_last);
            vv[j] = p * p * g_last * u * u / 2.0;
        } else {
            const cplx q = to_std(layer.square) - neff * neff;
            const double depth = profile.omega * (layer.end - layer.start);
            const cplx u = to_std(layer.u);
            const cplx v = to_std(layer.v);
            uu[j] = inner_square_integral(q, u, v / p, depth);
            vv[j] = inner_square_integral(q, v, -p * q * u, depth);
        }
        total += p * uu[j];
    }
    std::vector<Complex> result(layers.size());
    for (std::size_t j = 0; j < layers.size(); ++j) {
        const cplx n = std::sqrt(to_std(layers[j].square));
        const cplx p = to_std(layers[j].weight);
        // TE: n_j int_j u^2 / (neff I); TM: n_j (neff^2 p_j^2 int_j u^2 + int_j v^2) / (neff I).
        const cplx numerator = tm ? neff * neff * p * p * uu[j] + vv[j] : uu[j];
        result[j] = from_std(n * numerator / (neff * total));
    }
    return result;
}

void evaluate_complex_fields(const ComplexProfile& profile, const double* x, std::size_t count,
                             Complex* out) {
    const bool tm = is_tm(profile.polarization);
    const cplx neff = to_std(profile.neff);
    const cplx factor = to_std(profile.factor);
    const cplx rotation(0.0, -1.0);  // -i
    const auto& layers = profile.layers;
    for (std::size_t s = 0; s < count; ++s) {
        const double position = x[s];
        const auto after = std::upper_bound(layers.begin() + 1, layers.end(), position,
                                            [](double value, const ComplexProfileLayer& layer) {
                                                return value < layer.start;
                                            });
        const std::size_t j = static_cast<std::size_t>(after - layers.begin()) - 1;
        const ComplexProfileLayer& layer = layers[j];
        const cplx p = to_std(layer.weight);
        State state;
        if (j == 0) {
            const cplx e = std::exp(to_std(profile.roots.first) * (profile.omega * position));
            state = State{e, p * to_std(profile.roots.first) * e};
        } else if (j + 1 == layers.size()) {
            const cplx e = std::exp(-to_std(profile.roots.last) * (profile.omega * (position - layer.start)));
            state = State{to_std(layer.u) * e, to_std(layer.v) * e};
        } else {
            state = inner_state(to_std(layer.square) - neff * neff, p, to_std(layer.u), to_std(layer.v),
                                profile.omega * (position - layer.start));
        }
        const cplx u = factor * state.u;
        const cplx v = factor * state.v;
        cplx values[6] = {};
        if (tm) {
            values[0] = rotation * neff * u * p;  // Ex
            values[2] = v;                       // Ez
            values[4] = rotation * u / Z0;        // Hy
        } else {
            values[1] = u;                       // Ey
            values[3] = -neff * u / Z0;          // Hx
            values[5] = rotation * v / Z0;        // Hz
        }
        for (std::size_t c = 0; c < 6; ++c)
            out[c * count + s] = from_std(values[c]);
    }
}

}  // namespace ondulo
