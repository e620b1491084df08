#pragma once
// The field across a stack lit by a plane wave from the first medium, on the
// sampling grid of the stack and with the conventions of the mode fields:
// x across the layers with x = 0 at the first interface, e^{i*omega*u*z}
// along the layers (u the tangential index), the magnetic components divided
// by Z0. The incident wave has an electric field of amplitude 1, so |E|^2 is
// the intensity relative to the incident one.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "complex_layer.hpp"
#include "enums.hpp"
#include "field.hpp"
#include "interruption.hpp"
#include "size_limits.hpp"

namespace ondulo {

// The six components at every sample of the grid that Layer(n.re, d) layers
// with this plot_step give (a sample on an interface belongs to the far
// layer). TE has Ey, Hx, Hz and TM Ex, Ez, Hy; the other three are zeros.
// RefusedInput for what StackResponse refuses, an outer thickness that is
// negative or not finite, a plot_step that is not positive and finite, and
// more than max_lit_field_samples samples;
// InternalFailure for a grid of 2^32 samples or more. `interruption` may stop
// a long evaluation.
FieldData illuminated_field(const std::vector<ComplexLayer>& layers, Polarization polarization,
                            double omega, double tangential_index, double plot_step,
                            Interruption interruption = {});

// The number of samples of the lit field's grid, with the refusals of
// illuminated_field; nothing is allocated for them. `interruption` may stop
// a stack of millions of layers.
std::size_t lit_field_samples(const std::vector<ComplexLayer>& layers, Polarization polarization,
                              double plot_step, Interruption* interruption = nullptr);

// The field written into the caller's memory: the positions into `x` and the
// components into `components`, Ex at every sample first, then Ey, Ez, Hx,
// Hy, Hz (6 * samples values). `normal_index` is null, or the first medium's
// normal index. `samples` is lit_field_samples(...); InternalFailure if the
// grid has another count.
void write_illuminated_field(const std::vector<ComplexLayer>& layers, Polarization polarization,
                             double omega, double tangential_index, const double* normal_index,
                             double plot_step, double* x, Complex* components, std::size_t samples,
                             Interruption interruption = {});

// The same with the first medium's normal index given, n0*cos(theta) for the
// angle whose n0*sin(theta) is the tangential index (see StackResponse::at):
// the waves of the media of the first medium's index take it.
FieldData illuminated_field(const std::vector<ComplexLayer>& layers, Polarization polarization,
                            double omega, double tangential_index, double normal_index,
                            double plot_step, Interruption interruption = {});

}  // namespace ondulo
