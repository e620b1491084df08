#pragma once
// PyPy gives every heap-type instance a __dict__ and lets Python subclass a
// class without the base-type flag; these shims restore the behaviour that
// CPython derives from the flags alone. Only PyPy builds compile and call them.
#include <Python.h>

#include <vector>

namespace ondulo::py {

// Adds the attribute slots: no __dict__, and assignment only to a settable
// property ("'{class}' object has no attribute '{name}'" and the like).
void add_pypy_slots(std::vector<PyType_Slot>& slots);

// After creation: records the class's attribute tables for assignment and
// gives it an __init_subclass__ that refuses every subclass.
void complete_pypy_type(PyTypeObject* type, const std::vector<PyType_Slot>& slots);

}  // namespace ondulo::py
