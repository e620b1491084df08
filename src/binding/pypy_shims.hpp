#pragma once
// PyPy gives every heap-type instance a __dict__ and lets Python subclass a
// class without the base-type flag, and it runs signal handlers only where
// interpreted code loops; these shims restore the behaviour that CPython
// derives from the flags and from PyErr_CheckSignals. Only PyPy builds
// compile and call them.
#include <Python.h>

#include <initializer_list>
#include <vector>

namespace ondulo::py {

// Adds the attribute slots: no __dict__, and assignment only to a settable
// property ("'{class}' object has no attribute '{name}'" and the like).
void add_pypy_slots(std::vector<PyType_Slot>& slots);

// After creation: records the class's attribute tables for assignment and
// gives it an __init_subclass__ that refuses every subclass.
void complete_pypy_type(PyTypeObject* type, const std::vector<PyType_Slot>& slots);

// The functions that running `source`, Python code, defines under `names`,
// kept for the life of the process: the few places where PyPy runs
// interpreted code faster than its emulation of the C API, or differently.
std::vector<PyObject*> define_python_functions(const char* source,
                                               std::initializer_list<const char*> names);

// Runs the Python handlers of the signals that arrived since the last call;
// throws ErrorAlreadySet with the exception of a handler that raised.
// PyErr_CheckSignals leaves them pending under PyPy until the extension
// returns; the back edge of a loop in interpreted code runs them.
void run_pending_signal_handlers();

}  // namespace ondulo::py
