#include "illumination.hpp"

#include <cmath>
#include <cstdint>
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
    // Each sample holds its position and six complex components, about 110
    // bytes with the grid's own positions. Refused before anything is
    // allocated.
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

// The work of one sample in the units of Interruption: a pair of complex
// exponentials or a layer matrix, and three components (50 to 100 ns).
constexpr std::uint64_t sample_cost = 4;

// The stack of real layers whose grid the lit field takes.
MultiLayer grid_stack(const std::vector<ComplexLayer>& layers, double plot_step) {
    MultiLayer real_stack;
    real_stack.plot_step = plot_step;
    real_stack.layers.reserve(layers.size());
    for (const ComplexLayer& layer : layers) real_stack.layers.push_back(Layer{layer.n.re, layer.d});
    return real_stack;
}

// The six components, each `samples` values long, in the order Ex, Ey, Ez,
// Hx, Hy, Hz.
struct Components {
    Complex* Ex;
    Complex* Ey;
    Complex* Ez;
    Complex* Hx;
    Complex* Hy;
    Complex* Hz;
};

// `normal_index` is null, or the first medium's normal index. The positions
// go to `positions` and the components to `out`, each `samples` long, which
// must be the grid's sample count.
void lit_field(const std::vector<ComplexLayer>& layers, Polarization polarization, double omega,
               double tangential_index, const double* normal_index, double plot_step, double* positions,
               const Components& out, std::size_t samples, Interruption& interruption) {
    StackResponse response(layers, polarization, &interruption);
    check_sampling(layers, plot_step);
    const std::vector<LayerWave> waves = normal_index == nullptr
                                             ? response.waves(omega, tangential_index)
                                             : response.waves(omega, tangential_index, *normal_index);

    const GridData grid = get_grid_data(grid_stack(layers, plot_step), interruption);
    if (grid.x.size() != samples)
        throw InternalFailure("the lit field has " + std::to_string(grid.x.size()) +
                              " samples, not the " + std::to_string(samples) + " it was given room for");

    const bool tm = is_tm(polarization);
    const std::size_t last = layers.size() - 1;
    // Every sample belongs to a layer, and the loop below writes each of its
    // seven values once: the first writes into fresh memory cost as much as
    // the arithmetic, and are counted with it.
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
            positions[i] = x;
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
                out.Ey[i] = out.Hx[i] = out.Hz[i] = complex_zero;
            } else {
                out.Ey[i] = tangential;
                out.Hx[i] = (-u * tangential) / impedance;
                out.Hz[i] = slope / impedance;
                out.Ex[i] = out.Ez[i] = out.Hy[i] = complex_zero;
            }
            interruption.advance(sample_cost);
        }
    }
}

FieldData lit_field_data(const std::vector<ComplexLayer>& layers, Polarization polarization,
                         double omega, double tangential_index, const double* normal_index,
                         double plot_step, Interruption& interruption) {
    const std::size_t samples = lit_field_samples(layers, polarization, plot_step);
    FieldData out;
    out.x.resize(samples);
    for (std::vector<Complex>* component : {&out.Ex, &out.Ey, &out.Ez, &out.Hx, &out.Hy, &out.Hz})
        component->resize(samples);
    lit_field(layers, polarization, omega, tangential_index, normal_index, plot_step, out.x.data(),
              Components{out.Ex.data(), out.Ey.data(), out.Ez.data(), out.Hx.data(), out.Hy.data(),
                         out.Hz.data()},
              samples, interruption);
    return out;
}

}  // namespace

std::size_t lit_field_samples(const std::vector<ComplexLayer>& layers, Polarization polarization,
                              double plot_step, Interruption* interruption) {
    const StackResponse response(layers, polarization, interruption);
    check_sampling(layers, plot_step);
    return grid_sample_count(grid_stack(layers, plot_step));
}

void write_illuminated_field(const std::vector<ComplexLayer>& layers, Polarization polarization,
                             double omega, double tangential_index, const double* normal_index,
                             double plot_step, double* x, Complex* components, std::size_t samples,
                             Interruption interruption) {
    Complex* c = components;
    lit_field(layers, polarization, omega, tangential_index, normal_index, plot_step, x,
              Components{c, c + samples, c + 2 * samples, c + 3 * samples, c + 4 * samples,
                         c + 5 * samples},
              samples, interruption);
}

FieldData illuminated_field(const std::vector<ComplexLayer>& layers, Polarization polarization,
                            double omega, double tangential_index, double plot_step,
                            Interruption interruption) {
    return lit_field_data(layers, polarization, omega, tangential_index, nullptr, plot_step,
                          interruption);
}

FieldData illuminated_field(const std::vector<ComplexLayer>& layers, Polarization polarization,
                            double omega, double tangential_index, double normal_index,
                            double plot_step, Interruption interruption) {
    return lit_field_data(layers, polarization, omega, tangential_index, &normal_index, plot_step,
                          interruption);
}

}  // namespace ondulo
