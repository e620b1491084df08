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

// amplitude * e, except that an exactly zero amplitude contributes exactly
// zero even where its exponential has overflowed: far out in an evanescent
// outer medium the term that would grow has no amplitude, and 0 * inf must
// not turn the sample into NaN.
inline Complex term(Complex amplitude, Complex e) {
    if (is_zero(amplitude) && !(std::isfinite(e.re) && std::isfinite(e.im))) {
        return complex_zero;
    }
    return amplitude * e;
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

}  // namespace

std::vector<Complex> get_field_componet(const std::vector<Layer>& layers,
                                        const std::vector<AmplitudePair>& amplitudes,
                                        double omega, double beta, const GridData& grid,
                                        Interruption interruption) {
    const std::vector<target_size>& bounds = grid.sample_bounds;
    std::vector<Complex> out;
    out.reserve(grid.x.size());
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        const target_size start = bounds[i];
        const target_size end = bounds[i + 1];
        require(i < grid.boundaries.size(), "the grid has no reference position for it", i);
        require(i < amplitudes.size(), "there is no amplitude pair for it", i);
        require(i < layers.size(), "the stack has no such layer", i);
        require(start <= end, "its sample range is reversed", i);
        require(end <= grid.x.size(), "its sample range ends past the last sample", i);

        const double reference = grid.boundaries[i];
        const Complex kz = normal_wave_number(layers[i].n, omega, beta);
        const Complex a = amplitudes[i].a;
        const Complex b = amplitudes[i].b;
        for (target_size s = start; s < end; ++s) {
            const double xi = grid.x[s] - reference;
            const Complex forward = cexp(kz * Complex{0.0, xi});
            const Complex backward = cexp(kz * Complex{0.0, -xi});
            out.push_back(term(a, forward) + term(b, backward));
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

// Every sample divided by the same complex number.
void divide_all(std::vector<Complex>& values, Complex divisor) {
    for (Complex& v : values) v = v / divisor;
}

// The six components on the grid: the principal one and the two derived from
// it where the polarization puts them, the magnetic ones divided by Z0, and
// the evaluation of zero amplitudes everywhere else.
FieldData assemble(const std::vector<Layer>& layers, const std::vector<AmplitudePair>& amplitudes,
                   DerivedAmplitudes&& derived, bool tm, double omega, double beta,
                   const GridData& grid, Interruption& interruption) {
    const auto evaluate = [&](const std::vector<AmplitudePair>& list) {
        return get_field_componet(layers, list, omega, beta, grid, interruption);
    };
    const std::vector<AmplitudePair> none(layers.size(), AmplitudePair{complex_zero, complex_zero});
    const std::vector<Complex> zero = evaluate(none);
    std::vector<Complex> principal = evaluate(amplitudes);
    std::vector<Complex> first = evaluate(derived.first);
    std::vector<Complex> second = evaluate(derived.second);
    const Complex impedance = from_real(Z0);

    FieldData out;
    out.x = grid.x;
    if (tm) {
        divide_all(second, impedance);
        out.Ex = std::move(first);
        out.Ey = zero;
        out.Ez = std::move(principal);
        out.Hx = zero;
        out.Hy = std::move(second);
        out.Hz = zero;
    } else {
        divide_all(first, impedance);
        divide_all(second, impedance);
        out.Ex = zero;
        out.Ey = std::move(principal);
        out.Ez = zero;
        out.Hx = std::move(first);
        out.Hy = zero;
        out.Hz = std::move(second);
    }
    return out;
}

// Scales all six components so that the power carried along the stack, the
// integral of Ex*conj(Hy) - Ey*conj(Hx), becomes 1.
void normalise(FieldData& out) {
    const std::size_t samples =
        std::min({out.Ex.size(), out.Hy.size(), out.Ey.size(), out.Hx.size()});
    std::vector<Complex> flux;
    flux.reserve(samples);
    for (std::size_t i = 0; i < samples; ++i) {
        flux.push_back(out.Ex[i] * conj(out.Hy[i]) - out.Ey[i] * conj(out.Hx[i]));
    }
    const Complex power = integrate_trapezoid(out.x, flux);
    const Complex norm = csqrt(power);
    for (std::vector<Complex>* component : {&out.Ex, &out.Ey, &out.Ez, &out.Hx, &out.Hy, &out.Hz}) {
        divide_all(*component, norm);
    }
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
    DerivedAmplitudes derived = derive_amplitudes(layers, amplitudes, tm, omega, beta);
    const GridData grid = get_grid_data(stack, interruption);
    FieldData out =
        assemble(layers, amplitudes, std::move(derived), tm, omega, beta, grid, interruption);
    normalise(out);
    return out;
}

}  // namespace ondulo
