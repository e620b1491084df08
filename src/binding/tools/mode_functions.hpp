#pragma once
// The functions of ondulo_tools._native on one mode in closed form: its six
// components at any positions, its power fractions, group index and
// sensitivities, the derivatives of its propagation constant, and the
// overlap of two modes.
#include <Python.h>

namespace ondulo::py {

PyMethodDef mode_fields_function();
PyMethodDef mode_properties_function();
PyMethodDef mode_dispersion_function();
PyMethodDef mode_overlap_function();

}  // namespace ondulo::py
