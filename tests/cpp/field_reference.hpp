#pragma once
// The field profile written the straightforward way: every component
// evaluated on its own with its own two exponentials per sample, the zero
// components from zero amplitudes, then divided by Z0 and by the root of the
// trapezoidal power integral, component by component. The optimised field()
// must give the same bits, signed zeros included.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "complex.hpp"
#include "multilayer.hpp"
#include "transfer_matrix.hpp"

namespace testing_support {

using ondulo::AmplitudePair;
using ondulo::Complex;

// amplitude * e, with an exact zero amplitude giving zero where e has overflowed.
inline Complex literal_term(Complex amplitude, Complex e) {
    if (ondulo::is_zero(amplitude) && !(std::isfinite(e.re) && std::isfinite(e.im))) {
        return ondulo::complex_zero;
    }
    return amplitude * e;
}

inline std::vector<Complex> literal_component(const std::vector<ondulo::Layer>& layers,
                                              const std::vector<AmplitudePair>& amplitudes,
                                              double omega, double beta,
                                              const ondulo::GridData& grid) {
    std::vector<Complex> out;
    for (std::size_t i = 0; i + 1 < grid.sample_bounds.size(); ++i) {
        const Complex kz = ondulo::normal_wave_number(layers[i].n, omega, beta);
        for (auto s = grid.sample_bounds[i]; s < grid.sample_bounds[i + 1]; ++s) {
            const double xi = grid.x[s] - grid.boundaries[i];
            const Complex forward = ondulo::cexp(kz * Complex{0.0, xi});
            const Complex backward = ondulo::cexp(kz * Complex{0.0, -xi});
            out.push_back(literal_term(amplitudes[i].a, forward) +
                          literal_term(amplitudes[i].b, backward));
        }
    }
    return out;
}

// The profile of the mode with propagation constant beta.
inline ondulo::FieldData literal_field(const ondulo::MultiLayer& stack, double omega,
                                       ondulo::Polarization polarization, double beta) {
    using ondulo::from_real;
    const auto& layers = stack.layers;
    const bool tm = polarization == ondulo::Polarization::TM;
    std::vector<AmplitudePair> amplitudes = ondulo::get_propagation_coefficients_transfer(
        layers, polarization, omega, beta, from_real(0.0), from_real(1.0));
    amplitudes.back().b = ondulo::complex_zero;
    std::vector<AmplitudePair> first(layers.size());
    std::vector<AmplitudePair> second(layers.size());
    for (std::size_t j = 0; j < layers.size(); ++j) {
        const Complex a = amplitudes[j].a;
        const Complex b = amplitudes[j].b;
        const Complex kz = ondulo::normal_wave_number(layers[j].n, omega, beta);
        const Complex w = from_real(omega);
        if (tm) {
            const Complex n2 = from_real(layers[j].n) * from_real(layers[j].n);
            first[j] = {(from_real(-beta) * a) / kz, (from_real(beta) * b) / kz};
            second[j] = {((from_real(-omega) * n2) * a) / kz, ((w * n2) * b) / kz};
        } else {
            first[j] = {(from_real(-beta) * a) / w, (from_real(-beta) * b) / w};
            second[j] = {(kz * a) / w, (-kz * b) / w};
        }
    }
    const ondulo::GridData grid = ondulo::get_grid_data(stack);
    const auto evaluate = [&](const std::vector<AmplitudePair>& list) {
        return literal_component(layers, list, omega, beta, grid);
    };
    const std::vector<AmplitudePair> none(layers.size(), {ondulo::complex_zero, ondulo::complex_zero});
    const std::vector<Complex> zero = evaluate(none);
    std::vector<Complex> principal = evaluate(amplitudes);
    std::vector<Complex> derived_first = evaluate(first);
    std::vector<Complex> derived_second = evaluate(second);
    const auto divide = [](std::vector<Complex>& values, Complex divisor) {
        for (Complex& v : values) v = v / divisor;
    };
    ondulo::FieldData out;
    out.x = grid.x;
    const Complex impedance = from_real(ondulo::Z0);
    divide(derived_second, impedance);
    if (tm) {
        out.Ex = derived_first, out.Ey = zero, out.Ez = principal;
        out.Hx = zero, out.Hy = derived_second, out.Hz = zero;
    } else {
        divide(derived_first, impedance);
        out.Ex = zero, out.Ey = principal, out.Ez = zero;
        out.Hx = derived_first, out.Hy = zero, out.Hz = derived_second;
    }
    std::vector<Complex> flux;
    for (std::size_t i = 0; i < out.x.size(); ++i) {
        flux.push_back(out.Ex[i] * ondulo::conj(out.Hy[i]) - out.Ey[i] * ondulo::conj(out.Hx[i]));
    }
    const Complex norm = ondulo::csqrt(ondulo::integrate_trapezoid(out.x, flux));
    for (auto* component : {&out.Ex, &out.Ey, &out.Ez, &out.Hx, &out.Hy, &out.Hz}) {
        divide(*component, norm);
    }
    return out;
}

}  // namespace testing_support
