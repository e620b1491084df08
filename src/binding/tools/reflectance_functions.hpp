#pragma once
// The functions of ondulo_tools._native for a stack lit by a plane wave: its
// reflection and transmission at many points, and its field at one.
#include <Python.h>

namespace ondulo::py {

// reflectance(layers, polarization, omega, tangential_index, r, t, R, T, normal_index=None)
PyMethodDef reflectance_function();
// illuminated_field(layers, polarization, omega, tangential_index, plot_step, x, fields,
//                   normal_index=None)
PyMethodDef illuminated_field_function();
// lit_field_samples(layers, polarization, plot_step)
PyMethodDef lit_field_samples_function();
// complex_layers(layers): the stack as (complex n, float d) pairs
PyMethodDef complex_layers_function();

}  // namespace ondulo::py
