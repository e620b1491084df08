#include "field.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "errors.hpp"
#include "multilayer.hpp"

namespace ondulo {

namespace {

inline bool is_finite(Complex e) { return std::isfinite(e.re) && std::isfinite(e.im); }

// amplitude * e, except that an exactly zero amplitude contributes exactly
// zero even where its exponential has overflowed: far out in an evanescent
// outer medium the term that would grow has no amplitude, and 0 * inf must
// not turn the sample into NaN. `e_finite` tells whether e is finite.
inline Complex term(Complex amplitude, Complex e, bool e_finite) {
    if (is_zero(amplitude) && !e_finite) return complex_zero;
    return amplitude * e;
}

// a*e^{+i*kz*xi} + b*e^{-i*kz*xi} from the two exponentials of a sample and
// whether each is finite.
inline Complex wave(AmplitudePair amplitudes, ExponentialPair e, bool forward_finite,
                    bool backward_finite) {
    return term(amplitudes.a, e.forward, forward_finite) +
           term(amplitudes.b, e.backward, backward_finite);
}

// The exponentials of a sample, cexp_pair(f, g), except one that only terms
// with zero amplitude use, when its exponent X + Yi is real (Y = +-0, an
// evanescent layer) and X <= 700: its exponential is then (e^X, e^X*Y), e^X
// finite and not negative, and a zero amplitude times it gives the zeros
// that it gives times (1, Y), signs included. So it is not computed, and
// (1, Y) stands in for it. In the outer media one term of every component
// has zero amplitude. Above 700 the exponential may overflow, and term()
// treats that case apart, so it is computed.
inline ExponentialPair exponentials_needed(Complex f, Complex g, bool forward_needed,
                                           bool backward_needed) {
    constexpr double finite_exponent = 700.0;
    if (!forward_needed && f.im == 0.0 && f.re <= finite_exponent) {
        return ExponentialPair{Complex{1.0, f.im}, cexp(g)};
    }
    if (!backward_needed && g.im == 0.0 && g.re <= finite_exponent) {
        return ExponentialPair{cexp(f), Complex{1.0, g.im}};
    }
    return cexp_pair(f, g);
}

// Two complex exponentials and their products: about the work of a few layers
// of a search sample.
constexpr std::uint64_t sample_cost = 4;

void require(bool condition, const char* message, std::size_t layer) {
    if (!condition) {
        throw InternalFailure(std::string("Field evaluation of layer ") + std::to_string(layer) +
                              ": " + message);
    }
}

// The samples of layer i, where its local coordinate starts, and its normal
// wave number.
struct LayerSamples {
    target_size start;
    target_size end;
    double reference;
    Complex kz;
};

// Layer i of the grid, checked to have a reference position, amplitudes, a
// layer of the stack and a sample range inside the grid: the grid, the
// amplitudes and the layers belong together.
LayerSamples layer_samples(const GridData& grid, std::size_t amplitudes,
                           const std::vector<Layer>& layers, double omega, double beta,
                           std::size_t i) {
    const target_size start = grid.sample_bounds[i];
    const target_size end = grid.sample_bounds[i + 1];
    require(i < grid.boundaries.size(), "the grid has no reference position for it", i);
    require(i < amplitudes, "there is no amplitude pair for it", i);
    require(i < layers.size(), "the stack has no such layer", i);
    require(start <= end, "its sample range is reversed", i);
    require(end <= grid.x.size(), "its sample range ends past the last sample", i);
    return LayerSamples{start, end, grid.boundaries[i],
                        normal_wave_number(layers[i].n, omega, beta)};
}

}  // namespace

std::vector<Complex> get_field_componet(const std::vector<Layer>& layers,
                                        const std::vector<AmplitudePair>& amplitudes,
                                        double omega, double beta, const GridData& grid,
                                        Interruption interruption) {
    const std::vector<target_size>& bounds = grid.sample_bounds;
    std::vector<Complex> out;
    out.reserve(grid.x.size());
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        const auto [start, end, reference, kz] =
            layer_samples(grid, amplitudes.size(), layers, omega, beta, i);
        const AmplitudePair pair = amplitudes[i];
        const bool forward_needed = !is_zero(pair.a);
        const bool backward_needed = !is_zero(pair.b);
        for (target_size s = start; s < end; ++s) {
            const double xi = grid.x[s] - reference;
            const ExponentialPair e = exponentials_needed(
                kz * Complex{0.0, xi}, kz * Complex{0.0, -xi}, forward_needed, backward_needed);
            out.push_back(wave(pair, e, is_finite(e.forward), is_finite(e.backward)));
            interruption.advance(sample_cost);
        }
    }
    return out;
}

Complex integrate_trapezoid(const std::vector<double>& positions,
                            const std::vector<Complex>& values) {
    if (positions.size() != values.size()) {
        throw InternalFailure("The length of the input vectors must be the same");
    }
    if (values.size() < 2) {
        throw InternalFailure("The trapezoidal rule needs at least two samples, got " +
                              std::to_string(values.size()));
    }
    // A uniform grid: the step is read off the first two positions.
    const double step = positions[1] - positions[0];
    Complex sum = complex_zero;
    for (const Complex& v : values) sum = sum + v;
    const Complex ends = (values.front() + values.back()) * from_real(0.5);
    return (sum - ends) * from_real(step);
}

namespace {

// The amplitudes of the principal component (Ey for TE, Ez for TM) in every
// layer, from the pair (0, 1) in the first medium. Only the term that decays
// away from the stack remains in the last medium.
std::vector<AmplitudePair> solve_amplitudes(const std::vector<Layer>& layers,
                                            Polarization polarization, double omega,
                                            double beta) {
    std::vector<AmplitudePair> amplitudes = get_propagation_coefficients_transfer(
        layers, polarization, omega, beta, from_real(0.0), from_real(1.0));
    if (amplitudes.empty()) throw InternalFailure("The amplitude list of the mode is empty");
    amplitudes.back().b = complex_zero;
    return amplitudes;
}

// The amplitudes of the two further components of the polarization, before
// the division by Z0 of the magnetic one:
// TE: Hx = -(beta/omega)*Ey, Hz = (1/(i*omega)) dEy/dx;
// TM: Ex = (i*beta/kz^2) dEz/dx, Hy = (i*omega*n^2/kz^2) dEz/dx.
struct DerivedAmplitudes {
    std::vector<AmplitudePair> first;   // Hx for TE, Ex for TM
    std::vector<AmplitudePair> second;  // Hz for TE, Hy for TM
};

DerivedAmplitudes derive_amplitudes(const std::vector<Layer>& layers,
                                    const std::vector<AmplitudePair>& amplitudes, bool tm,
                                    double omega, double beta) {
    const std::size_t count = std::min(layers.size(), amplitudes.size());
    DerivedAmplitudes derived{std::vector<AmplitudePair>(count), std::vector<AmplitudePair>(count)};
    const Complex w = from_real(omega);
    const Complex b_plus = from_real(beta);
    const Complex b_minus = from_real(-beta);
    for (std::size_t j = 0; j < count; ++j) {
        const Complex a = amplitudes[j].a;
        const Complex b = amplitudes[j].b;
        const Complex kz = normal_wave_number(layers[j].n, omega, beta);
        if (tm) {
            const Complex n2 = from_real(layers[j].n) * from_real(layers[j].n);
            derived.first[j] = AmplitudePair{(b_minus * a) / kz, (b_plus * b) / kz};
            derived.second[j] =
                AmplitudePair{((from_real(-omega) * n2) * a) / kz, ((w * n2) * b) / kz};
        } else {
            derived.first[j] = AmplitudePair{(b_minus * a) / w, (b_minus * b) / w};
            derived.second[j] = AmplitudePair{(kz * a) / w, (-kz * b) / w};
        }
    }
    return derived;
}

// The amplitude pairs of one layer for the three components that the
// polarization evaluates; the other three are the evaluation of zero
// amplitudes.
struct LayerAmplitudes {
    AmplitudePair principal;  // Ey for TE, Ez for TM
    AmplitudePair first;      // Hx for TE, Ex for TM
    AmplitudePair second;     // Hz for TE, Hy for TM
};

// Samples whose exponentials are computed together, before the components.
constexpr std::size_t field_block = 64;


// The running sum of the trapezoidal rule over the samples in order, with
// the first and the last value for its end correction.
struct PowerSum {
    Complex sum = complex_zero;
    Complex first = complex_zero;
    Complex last = complex_zero;
    std::size_t count = 0;

    void add(Complex v) {
        if (count++ == 0) first = v;
        last = v;
        sum = sum + v;
    }
};

// Pass over the grid: in every sample the two exponentials of its layer,
// computed once, serve all components. The components go into `out` as the
// polarization puts them, the magnetic ones divided by Z0, the zero ones
// into the first of their three places only (Ex for TE, Ey for TM), and the
// power flux Ex*conj(Hy) - Ey*conj(Hx) is summed in sample order.
template <bool tm>
PowerSum evaluate_components(const std::vector<Layer>& layers,
                             const std::vector<LayerAmplitudes>& amplitudes, double omega,
                             double beta, const GridData& grid, FieldData& out,
                             Interruption& interruption) {
    const std::vector<target_size>& bounds = grid.sample_bounds;
    const Complex impedance = from_real(Z0);
    const AmplitudePair none{complex_zero, complex_zero};
    PowerSum power;
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        const auto [start, end, reference, kz] =
            layer_samples(grid, amplitudes.size(), layers, omega, beta, i);
        const LayerAmplitudes layer = amplitudes[i];
        const bool forward_needed = !(is_zero(layer.principal.a) && is_zero(layer.first.a) &&
                                      is_zero(layer.second.a));
        const bool backward_needed = !(is_zero(layer.principal.b) && is_zero(layer.first.b) &&
                                       is_zero(layer.second.b));
        ExponentialPair exponentials[field_block];
        for (target_size first = start; first < end;) {
            const auto count = static_cast<std::size_t>(std::min<target_size>(field_block, end - first));
            for (std::size_t b = 0; b < count; ++b) {
                const double xi = grid.x[first + b] - reference;
                exponentials[b] = exponentials_needed(kz * Complex{0.0, xi}, kz * Complex{0.0, -xi},
                                                      forward_needed, backward_needed);
            }
            for (std::size_t b = 0; b < count; ++b) {
                const ExponentialPair e = exponentials[b];
                const bool forward_finite = is_finite(e.forward);
                const bool backward_finite = is_finite(e.backward);
                const auto evaluate = [&](AmplitudePair pair) {
                    return wave(pair, e, forward_finite, backward_finite);
                };
                const Complex zero = evaluate(none);
                const Complex principal = evaluate(layer.principal);
                const Complex first_component = evaluate(layer.first);
                const Complex second_component = evaluate(layer.second);
                if constexpr (tm) {
                    const Complex hy = second_component / impedance;
                    out.Ex.push_back(first_component);
                    out.Ey.push_back(zero);
                    out.Ez.push_back(principal);
                    out.Hy.push_back(hy);
                    power.add(first_component * conj(hy) - zero * conj(zero));
                } else {
                    const Complex hx = first_component / impedance;
                    const Complex hz = second_component / impedance;
                    out.Ex.push_back(zero);
                    out.Ey.push_back(principal);
                    out.Hx.push_back(hx);
                    out.Hz.push_back(hz);
                    power.add(zero * conj(zero) - principal * conj(hx));
                }
            }
            interruption.advance(sample_cost * count);
            first += static_cast<target_size>(count);
        }
    }
    return power;
}

// Every sample divided by the same complex number.
void divide_all(std::vector<Complex>& values, Complex divisor) {
    for (Complex& v : values) v = v / divisor;
}

// The six components of the mode on the grid, scaled so that the power
// carried along the stack, the trapezoidal integral of Ex*conj(Hy) -
// Ey*conj(Hx), becomes 1.
FieldData profile(const std::vector<Layer>& layers, const std::vector<AmplitudePair>& amplitudes,
                  const DerivedAmplitudes& derived, bool tm, double omega, double beta,
                  GridData&& grid, Interruption& interruption) {
    std::vector<LayerAmplitudes> per_layer;
    const std::size_t count =
        std::min({amplitudes.size(), derived.first.size(), derived.second.size()});
    per_layer.reserve(count);
    for (std::size_t j = 0; j < count; ++j) {
        per_layer.push_back(LayerAmplitudes{amplitudes[j], derived.first[j], derived.second[j]});
    }
    FieldData out;
    const std::size_t samples = grid.x.size();
    for (std::vector<Complex>* component : {&out.Ex, &out.Ey, &out.Ez, &out.Hx, &out.Hy, &out.Hz}) {
        component->reserve(samples);
    }
    const PowerSum power =
        tm ? evaluate_components<true>(layers, per_layer, omega, beta, grid, out, interruption)
           : evaluate_components<false>(layers, per_layer, omega, beta, grid, out, interruption);
    if (power.count < 2) {
        throw InternalFailure("The trapezoidal rule needs at least two samples, got " +
                              std::to_string(power.count));
    }
    // integrate_trapezoid on the flux, summed as it went.
    const double step = grid.x[1] - grid.x[0];
    const Complex ends = (power.first + power.last) * from_real(0.5);
    const Complex norm = csqrt((power.sum - ends) * from_real(step));

    // The three zero components hold the same values: divided once, copied.
    if (tm) {
        for (std::vector<Complex>* component : {&out.Ex, &out.Ey, &out.Ez, &out.Hy}) {
            divide_all(*component, norm);
        }
        out.Hx = out.Ey;
        out.Hz = out.Ey;
    } else {
        for (std::vector<Complex>* component : {&out.Ex, &out.Ey, &out.Hx, &out.Hz}) {
            divide_all(*component, norm);
        }
        out.Ez = out.Ex;
        out.Hy = out.Ex;
    }
    out.x = std::move(grid.x);
    return out;
}

}  // namespace

std::variant<FieldData, ModeNotFound> field(const MultiLayer& stack, double omega,
                                            Polarization polarization, target_size mode,
                                            Interruption interruption) {
    auto found = neff(stack, omega, polarization, mode, interruption);
    if (auto* missing = std::get_if<ModeNotFound>(&found)) return std::move(*missing);
    if (stack.backend == BackEnd::Scattering) throw InternalFailure("Not implemented yet");

    const std::vector<Layer>& layers = stack.layers;
    const double beta = omega * std::get<double>(found);
    const bool tm = is_tm(polarization);
    const std::vector<AmplitudePair> amplitudes =
        solve_amplitudes(layers, polarization, omega, beta);
    const DerivedAmplitudes derived = derive_amplitudes(layers, amplitudes, tm, omega, beta);
    return profile(layers, amplitudes, derived, tm, omega, beta, get_grid_data(stack, interruption),
                   interruption);
}

}  // namespace ondulo
