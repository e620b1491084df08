#pragma once
// Arguments of the functions of ondulo_tools, read through the classes of the
// ondulo module itself: a stack given as Layer objects or (n, d) pairs, and a
// Polarization member.
#include <Python.h>

#include <cstddef>
#include <vector>

#include "complex_layer.hpp"
#include "diagonal_layer.hpp"
#include "enums.hpp"
#include "layer.hpp"

namespace ondulo::py {

// Takes the classes Layer and Polarization from the imported ondulo module
// and keeps them for the life of the process; at initialisation.
void take_ondulo_classes(PyObject* ondulo_module);

// A sequence (not a str) whose items are Layer objects or (n, d) pairs of
// real numbers, each pair itself a sequence of two items; TypeError otherwise,
// and ValueError for more than max_stack_layers layers, before they are read.
std::vector<Layer> to_stack_layers(PyObject* object);

// The same sequences where n may also be complex: a Python complex, a NumPy
// complex scalar or any object with __complex__; a Layer has its real index.
// The index is converted once per item.
std::vector<ComplexLayer> to_complex_stack_layers(PyObject* object);

// A sequence (not a str) of (nx, ny, nz, d) items of real numbers, each a
// sequence of four; TypeError otherwise, and ValueError for more than
// max_stack_layers layers, before they are read.
std::vector<DiagonalLayer> to_diagonal_stack_layers(PyObject* object);

// ValueError "argument 'x': {count} positions, more than the {limit} that
// one call samples" past max_field_positions.
void check_field_positions(std::size_t count);

// ValueError "{count} points, more than the {limit} that one call of
// reflectance computes" past max_reflectance_points.
void check_reflectance_points(std::size_t count);

// A copy of the value of a Polarization member; TypeError for any other object.
Polarization to_polarization_member(PyObject* object);

}  // namespace ondulo::py
