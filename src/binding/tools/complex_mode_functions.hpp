#pragma once
// The function of ondulo_tools._native that finds every zero of a lossy
// stack's dispersion function in a region of complex neff.
#include <Python.h>

namespace ondulo::py {

// complex_modes(layers, omega, polarization, region)
PyMethodDef complex_modes_function();
// complex_mode_fields(layers, omega, polarization, neff, g_first, g_last, x, out)
PyMethodDef complex_mode_fields_function();
// complex_mode_properties(layers, omega, polarization, neff, g_first, g_last):
// (power fractions, d neff/d n_j, conjugated power)
PyMethodDef complex_mode_power_fractions_function();

}  // namespace ondulo::py
