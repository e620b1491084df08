#pragma once
// The functions of ondulo_tools._native on lossy stacks: every zero of the
// dispersion function in a region of complex neff, and the fields, power
// and dispersion of one guided mode.
#include <Python.h>

namespace ondulo::py {

// complex_modes(layers, omega, polarization, region)
PyMethodDef complex_modes_function();
// complex_mode_fields(layers, omega, polarization, neff, g_first, g_last, x, out)
PyMethodDef complex_mode_fields_function();
// complex_mode_properties(layers, omega, polarization, neff, g_first, g_last):
// (power fractions, d neff/d n_j, conjugated power)
PyMethodDef complex_mode_power_fractions_function();
// complex_mode_dispersion(layers, omega, polarization, beta, dn_dlambda):
// the first three derivatives of beta with respect to omega
PyMethodDef complex_mode_dispersion_function();

}  // namespace ondulo::py
