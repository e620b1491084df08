#pragma once
// The six Python classes of the module: their type objects, created on first
// need and kept for the life of the process, and the conversions between
// them and the computation's values.
#include <Python.h>

#include "enums.hpp"
#include "layer.hpp"
#include "multilayer.hpp"

namespace ondulo::py {

// The module the classes belong to: their __module__.
inline constexpr const char* module_name = "ondulo";

PyTypeObject* backend_type();
PyTypeObject* polarization_type();
PyTypeObject* layer_type();
PyTypeObject* multilayer_type();
PyTypeObject* index_data_type();
PyTypeObject* field_data_type();

// Copies of the values of arguments; TypeError for an object of another class.
Polarization to_polarization(PyObject* object);
Layer to_layer(PyObject* object);

// New result objects owning the records.
PyObject* new_index_data(IndexData&& data);
PyObject* new_field_data(FieldData&& data);

}  // namespace ondulo::py
