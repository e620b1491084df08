#include "illumination.hpp"

#include <cmath>
#include <string>

#include "errors.hpp"
#include "message_number.hpp"
#include "grid.hpp"
#include "layer.hpp"
#include "layer_matrix.hpp"
#include "multilayer.hpp"
#include "reflectance.hpp"

namespace ondulo {
namespace {

void check_sampling(const std::vector<ComplexLayer>& layers, double plot_step) {
    for (std::size_t j : {std::size_t{0}, layers.size() - 1}) {
        const double d = layers[j].d;
        if (!(d >= 0.0 && std::isfinite(d)))
            throw RefusedInput("argument 'layers': layer " + std::to_string(j) +
                               " has the thickness " + message_number(d) +
                               "; the sampled reach into an outer medium must be finite and not "
                               "negative");
    }
    if (!(plot_step > 0.0 && std::isfinite(plot_step)))
        throw RefusedInput("argument 'plot_step' must be positive and finite, not " +
                           message_number(plot_step));
    // Each sample holds its position and six complex components, and the
    // result is copied once on its way out: about 200 bytes a sample.
    // Refused before anything is allocated.
    double extent = 0.0;
    for (const ComplexLayer& layer : layers) extent = extent + layer.d;
    const double samples = std::ceil(extent / plot_step);
    if (!(samples <= static_cast<double>(max_lit_field_samples)))
        throw RefusedInput("argument 'plot_step': the lit field would take " + message_number(samples) +
                           " samples (the stack's extent " + message_number(extent) + " over " +
                           message_number(plot_step) + "), more than the " +
                           std::to_string(max_lit_field_samples) + " it samples at most");
}

// e^{i*omega*q*xi}
Complex wave_factor(Complex q, double omega, double xi) {
    const Complex phase = q * from_real(omega * xi);
    return cexp(Complex{-phase.im, phase.re});
}

// `normal_index` is null, or the first medium's normal index.
FieldData lit_field(const std::vector<ComplexLayer>& layers, Polarization polarization,
                    double omega, double tangential_index, const double* normal_index,
                    double plot_step, Interruption interruption) {
    StackResponse response(layers, polarization);
    check_sampling(layers, plot_step);
    const std::vector<LayerWave> waves = normal_index == nullptr
                                             ? response.waves(omega, tangential_index)
                                             : response.waves(omega, tangential_index, *normal_index);

    MultiLayer real_stack;
    real_stack.plot_step = plot_step;
    for (const ComplexLayer& layer : layers) real_stack.layers.push_back(Layer{layer.n.re, layer.d});
    const GridData grid = get_grid_data(real_stack, interruption);

    const bool tm = is_tm(polarization);
    const std::size_t last = layers.size() - 1;
    const std::size_t samples = grid.x.size();
    FieldData out;
    out.x = grid.x;
    for (std::vector<Complex>* component : {&out.Ex, &out.Ey, &out.Ez, &out.Hx, &out.Hy, &out.Hz})
        component->assign(samples, complex_zero);
    const Complex impedance = from_real(Z0);
    const Complex u = from_real(tangential_index);
    // The tangential field is Ey for TE and Z0*Hy for TM; an incident p wave
    // of unit electric amplitude has Z0*Hy = n0.
    const Complex scale = tm ? layers[0].n : from_real(1.0);
    for (std::size_t j = 0; j <= last; ++j) {
        const LayerWave& wave = waves[j];
        const Complex forward = scale * wave.forward;
        const Complex backward = scale * wave.backward;
        // The forward wave is measured from the near edge, the backward one
        // from the far edge; both are x = 0 in the first medium.
        const double near = j == 0 ? 0.0 : grid.boundaries[j];
        const double far = j == 0 ? 0.0 : grid.boundaries[j + 1];
        const Complex permittivity = layers[j].n * layers[j].n;
        const Complex q2 = wave.square;
        for (target_size i = grid.sample_bounds[j]; i < grid.sample_bounds[j + 1]; ++i) {
            const double x = grid.x[i];
            Complex tangential;
            // (1/(i*omega)) d/dx of the tangential field.
            Complex slope;
            if (wave.standing) {
                // From the values at the near edge by the layer's matrix:
                // linear in x where q = 0.
                const LayerMatrix m = layer_matrix(q2, omega, x - near);
                const Complex value = scale * wave.value;
                const Complex edge_slope = scale * wave.slope;
                tangential = m.diagonal * value + m.upper * edge_slope;
                slope = m.lower * value + m.diagonal * edge_slope;
            } else {
                const Complex f = forward * wave_factor(wave.q, omega, x - near);
                const Complex b = j == last ? complex_zero : backward * wave_factor(wave.q, omega, far - x);
                tangential = f + b;
                slope = wave.q * (f - b);
            }
            if (tm) {
                out.Hy[i] = tangential / impedance;
                out.Ex[i] = (u * tangential) / permittivity;
                out.Ez[i] = -slope / permittivity;
            } else {
                out.Ey[i] = tangential;
                out.Hx[i] = (-u * tangential) / impedance;
                out.Hz[i] = slope / impedance;
            }
            interruption.advance(1);
        }
    }
    return out;
}

}  // namespace

FieldData illuminated_field(const std::vector<ComplexLayer>& layers, Polarization polarization,
                            double omega, double tangential_index, double plot_step,
                            Interruption interruption) {
    return lit_field(layers, polarization, omega, tangential_index, nullptr, plot_step, interruption);
}

FieldData illuminated_field(const std::vector<ComplexLayer>& layers, Polarization polarization,
                            double omega, double tangential_index, double normal_index,
                            double plot_step, Interruption interruption) {
    return lit_field(layers, polarization, omega, tangential_index, &normal_index, plot_step,
                     interruption);
}

}  // namespace ondulo
