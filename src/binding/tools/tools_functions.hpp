#pragma once
// The functions of the module ondulo_tools._native: every effective index of
// one search, every guided mode, and a stack as plain numbers.
#include <Python.h>

namespace ondulo::py {

// The method table of the module, ending with the null entry.
PyMethodDef* tools_functions();

}  // namespace ondulo::py
