#include "complex_mode_fields.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <string>

#include "errors.hpp"
#include "field.hpp"
#include "scaled_layer_matrix.hpp"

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

// The layer's wave number with Im k >= 0: e^{iks} decays to the right.
cplx upward(cplx q) {
    const cplx k = std::sqrt(q);
    return (k.imag() < 0.0 || (k.imag() == 0.0 && k.real() < 0.0)) ? -k : k;
}

// A layer through which the field is damped by more than e is written as
// two waves, each from the interface where it is largest.
constexpr double damping_for_waves = 1.0;

// u = A e^{iks} + B e^{ik(L - s)} in an inner layer of depth L (in X), Im k > 0,
// K = i k p: A from the left interface, B from the right one.
struct Waves {
    cplx k;
    cplx wave;  // K
    cplx a;
    cplx b;
};

bool as_waves(cplx k, double depth) { return k.imag() * depth > damping_for_waves; }

Waves waves_of(const ComplexProfileLayer& layer, cplx k) {
    const cplx p = to_std(layer.weight);
    const cplx wave = cplx(0.0, 1.0) * k * p;
    return Waves{k, wave, 0.5 * (to_std(layer.u) + to_std(layer.v) / wave),
                 0.5 * (to_std(layer.u_end) - to_std(layer.v_end) / wave)};
}

// u and p du/dX at s past the left interface of an inner layer of depth L.
State state_in(const ComplexProfileLayer& layer, cplx neff, double depth, double s) {
    const cplx q = to_std(layer.square) - neff * neff;
    const cplx k = upward(q);
    // on the left interface, the values kept there
    if (!as_waves(k, depth) || s == 0.0)
        return inner_state(q, to_std(layer.weight), to_std(layer.u), to_std(layer.v), s);
    const Waves w = waves_of(layer, k);
    const cplx right = w.a * std::exp(cplx(0.0, 1.0) * k * s);
    const cplx left = w.b * std::exp(cplx(0.0, 1.0) * k * (depth - s));
    return State{right + left, w.wave * (right - left)};
}

// The integrals of u^2 and of (p du/dX)^2 over an inner layer of depth L.
struct SquareIntegrals {
    cplx uu;
    cplx vv;
};

SquareIntegrals square_integrals(const ComplexProfileLayer& layer, cplx neff, double depth) {
    const cplx q = to_std(layer.square) - neff * neff;
    const cplx k = upward(q);
    const cplx p = to_std(layer.weight);
    const cplx u = to_std(layer.u);
    const cplx v = to_std(layer.v);
    if (!as_waves(k, depth))
        return SquareIntegrals{inner_square_integral(q, u, v / p, depth),
                               inner_square_integral(q, v, -p * q * u, depth)};
    const Waves w = waves_of(layer, k);
    // int_0^L e^{2iks} ds = (e^{2ikL} - 1)/(2ik), the same for e^{2ik(L - s)};
    // the cross term e^{iks} e^{ik(L - s)} = e^{ikL} is constant.
    const cplx two_ik = cplx(0.0, 2.0) * k;
    const cplx own = (std::exp(two_ik * depth) - 1.0) / two_ik;
    const cplx cross = 2.0 * w.a * w.b * std::exp(cplx(0.0, 1.0) * k * depth) * depth;
    const cplx squares = (w.a * w.a + w.b * w.b) * own;
    return SquareIntegrals{squares + cross, w.wave * w.wave * (squares - cross)};
}

// (u, p du/dX) times e^{exponent}.
struct Carried {
    cplx u;
    cplx v;
    double exponent;
};

constexpr double ln2 = 0.69314718055994530942;

Carried rescaled(cplx u, cplx v, double exponent) {
    const double largest = std::max(std::max(std::fabs(u.real()), std::fabs(u.imag())),
                                    std::max(std::fabs(v.real()), std::fabs(v.imag())));
    if (!(largest > 0.0) || !std::isfinite(largest)) return Carried{u, v, exponent};
    int power = 0;
    std::frexp(largest, &power);
    const auto scaled = [power](cplx z) { return cplx(std::ldexp(z.real(), -power), std::ldexp(z.imag(), -power)); };
    return Carried{scaled(u), scaled(v), exponent + power * ln2};
}

double log_size(const Carried& c) {
    const double size = std::abs(c.u) + std::abs(c.v);
    return size > 0.0 ? std::log(size) + c.exponent : -infinity;
}

// Across an inner layer of depth L with the scaled matrix: forwards (to the
// right) or backwards (the inverse matrix).
Carried across(const Carried& c, cplx q, cplx p, double depth, bool forwards) {
    const ScaledMatrix m = scaled_layer_matrix(from_std(std::sqrt(q)), depth);
    const cplx cosine = to_std(m.cosine);
    const cplx sine = to_std(m.sine_over);  // sin(kL)/k
    const cplx upper = forwards ? sine / p : -sine / p;
    const cplx lower = forwards ? -p * q * sine : p * q * sine;
    return rescaled(cosine * c.u + upper * c.v, cosine * c.v + lower * c.u, c.exponent + m.exponent);
}

}  // namespace

namespace {

// The work, in the units of Interruption, of one layer in one pass over the
// stack (a layer's state carried across it, some complex exponentials), and
// of one piece of the power's quadrature (16 states in a layer).
constexpr std::uint64_t layer_cost = 16;
constexpr std::uint64_t piece_cost = 64;

void count_work(Interruption* interruption, std::uint64_t units) {
    if (interruption != nullptr) interruption->advance(units);
}

}  // namespace

ComplexProfile complex_profile(const std::vector<ComplexLayer>& layers, double omega,
                               Polarization polarization, Complex neff, const OuterRoots& roots,
                               Interruption* interruption) {
    const ComplexDispersion check(layers, omega, polarization);  // refuses what it cannot treat
    const bool tm = is_tm(polarization);
    const cplx n2 = to_std(neff) * to_std(neff);
    const std::size_t count = layers.size();
    ComplexProfile profile{polarization, omega, neff, roots, {}, from_real(1.0), false, complex_zero};
    const cplx g_first = to_std(roots.first);
    const cplx g_last = to_std(roots.last);
    std::vector<cplx> square(count);
    std::vector<cplx> weight(count);
    std::vector<double> depth(count, 0.0);
    for (std::size_t j = 0; j < count; ++j) {
        square[j] = to_std(layers[j].n) * to_std(layers[j].n);
        weight[j] = tm ? 1.0 / square[j] : 1.0;
        if (j > 0 && j + 1 < count) depth[j] = omega * layers[j].d;
    }
    // Interface i lies between layers i - 1 and i (1 .. count - 1). The
    // carry from the first medium starts with u = 1 at interface 1, the one
    // from the last with u = 1 at interface count - 1.
    std::vector<Carried> from_first(count);
    std::vector<Carried> from_last(count);
    from_first[1] = Carried{1.0, weight[0] * g_first, 0.0};
    for (std::size_t j = 1; j + 1 < count; ++j) {
        from_first[j + 1] = across(from_first[j], square[j] - n2, weight[j], depth[j], true);
        count_work(interruption, layer_cost);
    }
    from_last[count - 1] = Carried{1.0, -weight[count - 1] * g_last, 0.0};
    for (std::size_t j = count - 2; j >= 1; --j) {
        from_last[j] = across(from_last[j + 1], square[j] - n2, weight[j], depth[j], false);
        count_work(interruption, layer_cost);
    }
    // Joined on the interface where the product of their sizes is largest:
    // the field is largest there, and a carry gone wrong past a damping
    // layer exceeds the field by that damping, which the other carry's size
    // there does not make up.
    std::size_t join = 1;
    double best = -infinity;
    for (std::size_t i = 1; i < count; ++i) {
        const double size = log_size(from_first[i]) + log_size(from_last[i]);
        if (std::isfinite(size) && size > best) {
            best = size;
            join = i;
        }
    }
    const Carried& f = from_first[join];
    const Carried& g = from_last[join];
    const cplx scale = (std::conj(g.u) * f.u + std::conj(g.v) * f.v) / (std::norm(g.u) + std::norm(g.v));
    std::vector<Carried> at(count);  // the joined field on every interface
    for (std::size_t i = 1; i < count; ++i) {
        at[i] = i < join ? from_first[i]
                         : rescaled(scale * from_last[i].u, scale * from_last[i].v,
                                    from_last[i].exponent + f.exponent - g.exponent);
    }
    const bool guided = roots.first.re > 0.0 && roots.last.re > 0.0;
    // A guided mode in units of its largest value, to be normalised below; a
    // leaky one with u = 1 at the first interface.
    double unit = 0.0;
    if (guided) {
        unit = -infinity;
        for (std::size_t i = 1; i < count; ++i)
            if (std::isfinite(log_size(at[i]))) unit = std::max(unit, at[i].exponent);
        if (!std::isfinite(unit)) unit = 0.0;
    }
    std::vector<cplx> u(count);
    std::vector<cplx> v(count);
    for (std::size_t i = 1; i < count; ++i) {
        const double factor = std::exp(at[i].exponent - unit);
        u[i] = at[i].u * factor;
        v[i] = at[i].v * factor;
        if (!finite(u[i]) || !finite(v[i]))
            throw RefusedInput("the mode's field overflows across layer " + std::to_string(i - 1) +
                               " (a thick absorbing or evanescent layer)");
    }
    if (!guided && u[1] != 0.0) {
        const cplx first = u[1];
        for (std::size_t i = 1; i < count; ++i) {
            u[i] /= first;
            v[i] /= first;
        }
    }
    cplx integral = 0.0;  // of p u^2 over X
    double edge = 0.0;
    for (std::size_t j = 0; j < count; ++j) {
        count_work(interruption, layer_cost);
        const cplx p = weight[j];
        ComplexProfileLayer layer{};
        layer.square = from_std(square[j]);
        layer.weight = from_std(p);
        if (j == 0) {
            layer.start = -infinity;
            layer.end = 0.0;
            layer.u = from_std(u[1]);
            layer.v = from_std(p * g_first * u[1]);
            integral += p * u[1] * u[1] / (2.0 * g_first);
        } else if (j + 1 == count) {
            layer.start = edge;
            layer.end = infinity;
            layer.u = from_std(u[j]);
            layer.v = from_std(-p * g_last * u[j]);
            integral += p * u[j] * u[j] / (2.0 * g_last);
        } else {
            layer.start = edge;
            edge += layers[j].d;
            layer.end = edge;
            layer.u = from_std(u[j]);
            layer.v = from_std(v[j]);
            layer.u_end = from_std(u[j + 1]);
            layer.v_end = from_std(v[j + 1]);
            integral += p * square_integrals(layer, to_std(neff), depth[j]).uu;
        }
        profile.layers.push_back(layer);
    }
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

ComplexModePower complex_mode_power(const ComplexProfile& profile, Interruption* interruption) {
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
            integral = std::norm(to_std(layer.u)) / (2.0 * profile.roots.first.re);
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
                    const State state = state_in(layer, neff, depth, middle + offset);
                    integral += 0.5 * width * weights[k % 8] * std::norm(state.u);
                }
                count_work(interruption, piece_cost);
            }
        }
        power[j] = density * integral;
        total += power[j];
        count_work(interruption, layer_cost);
    }
    if (!(std::isfinite(total) && total > 0.0))
        throw RefusedInput("the mode carries no finite positive power");
    for (double& value : power) value /= total;
    // The integrals above are over X = omega*x, of the field before its factor,
    // in the units of the product integral that normalises it.
    return ComplexModePower{std::move(power), std::norm(to_std(profile.factor)) * total / (omega * Z0)};
}

std::vector<Complex> complex_index_sensitivities(const ComplexProfile& profile,
                                                 Interruption* interruption) {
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
            const cplx u = to_std(layer.u);
            uu[j] = u * u / (2.0 * g_first);
            vv[j] = p * p * g_first * u * u / 2.0;
        } else if (j + 1 == layers.size()) {
            const cplx u = to_std(layer.u);
            uu[j] = u * u / (2.0 * g_last);
            vv[j] = p * p * g_last * u * u / 2.0;
        } else {
            const SquareIntegrals integrals =
                square_integrals(layer, neff, profile.omega * (layer.end - layer.start));
            uu[j] = integrals.uu;
            vv[j] = integrals.vv;
        }
        total += p * uu[j];
        count_work(interruption, layer_cost);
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

namespace {

// The work of one position in the units of Interruption: a layer looked up
// and its state carried there, a few complex exponentials (100 to 300 ns).
constexpr std::uint64_t position_cost = 8;

}  // namespace

void evaluate_complex_fields(const ComplexProfile& profile, const double* x, std::size_t count,
                             Complex* out, Interruption* interruption) {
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
            state = State{to_std(layer.u) * e, to_std(layer.v) * e};
        } else if (j + 1 == layers.size()) {
            const cplx e = std::exp(-to_std(profile.roots.last) * (profile.omega * (position - layer.start)));
            state = State{to_std(layer.u) * e, to_std(layer.v) * e};
        } else {
            state = state_in(layer, neff, profile.omega * (layer.end - layer.start),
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
        if (interruption != nullptr) interruption->advance(position_cost);
    }
}

}  // namespace ondulo
