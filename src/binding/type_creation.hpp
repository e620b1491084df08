#pragma once
// Creation of the module's classes, all of one shape: base object, not
// subclassable, no __dict__, no weak references, no cyclic collection.
#include <Python.h>

#include <cstddef>
#include <utility>
#include <vector>

#include "instances.hpp"

namespace ondulo::py {

// tp_new of a class without a Python constructor: TypeError
// "No constructor defined for {name}".
PyObject* no_constructor(PyTypeObject* type, PyObject* args, PyObject* kwargs);

// Creates class `name` of module `module` (its __module__; the type's
// own name stays bare) from its slots, which need no terminating entry.
PyTypeObject* make_type(const char* module, const char* name, std::size_t basic_size,
                        std::vector<PyType_Slot> slots);

// The same for a class whose instances hold a Value: sized for it, and
// releasing it with the instance.
template <class Value>
PyTypeObject* make_instance_type(const char* module, const char* name,
                                 std::vector<PyType_Slot> slots) {
    slots.push_back({Py_tp_dealloc, reinterpret_cast<void*>(dealloc_instance<Value>)});
    return make_type(module, name, sizeof(Instance<Value>), std::move(slots));
}

}  // namespace ondulo::py
