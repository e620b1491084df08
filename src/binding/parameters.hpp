#pragma once
// The parameters of a constructor or method, declared once. From the one
// declaration come the binding of the caller's arguments, the full name in
// the binding messages ("MultiLayer.neff()") and the text signature of the
// docstring ("neff($self, omega, polarization=None, mode=None)\n--\n\n").
#include <Python.h>

#include <array>
#include <cstddef>
#include <string>

namespace ondulo::py {

// All parameters are positional-or-keyword; the first `required` must be
// given, the others are optional and None counts as absent.
template <std::size_t N>
struct Parameters {
    const char* class_name;     // "MultiLayer"
    const char* function_name;  // "neff", or "__new__" for a constructor
    std::array<const char*, N> names;
    std::size_t required;
};

// One borrowed reference per parameter, null for an absent one.
template <std::size_t N>
using Bound = std::array<PyObject*, N>;

// A declaration of any length, for the code that does not depend on it.
struct ParameterList {
    const char* class_name;
    const char* function_name;
    const char* const* names;
    std::size_t count;
    std::size_t required;

    template <std::size_t N>
    ParameterList(const Parameters<N>& parameters)  // NOLINT: a view of any declaration
        : class_name(parameters.class_name),
          function_name(parameters.function_name),
          names(parameters.names.data()),
          count(N),
          required(parameters.required) {}
};

// "{class}.{function}()"
std::string full_name(const ParameterList& parameters);

// Fill `bound` (count entries, all null) from a fast call or a tuple and
// dictionary; TypeError with the binding messages.
void bind_fastcall_into(const ParameterList& parameters, PyObject** bound, PyObject* const* args,
                        Py_ssize_t nargs, PyObject* kwnames);
void bind_tuple_into(const ParameterList& parameters, PyObject** bound, PyObject* args,
                     PyObject* kwargs);

template <std::size_t N>
Bound<N> bind_fastcall(const Parameters<N>& parameters, PyObject* const* args, Py_ssize_t nargs,
                       PyObject* kwnames) {
    Bound<N> bound{};
    bind_fastcall_into(parameters, bound.data(), args, nargs, kwnames);
    return bound;
}

template <std::size_t N>
Bound<N> bind_tuple(const Parameters<N>& parameters, PyObject* args, PyObject* kwargs) {
    Bound<N> bound{};
    bind_tuple_into(parameters, bound.data(), args, kwargs);
    return bound;
}

// Docstrings that carry the text signature, kept for the life of the process:
// "{class}({names})\n--\n\n" for a constructor, with optional names written
// "name=None", "{function}($self, {names})\n--\n\n" for a method, and
// "{function}($module, {names})\n--\n\n" for a module's function (whose
// declaration names the module where a method's names its class).
const char* class_doc(const ParameterList& constructor);
const char* method_doc(const ParameterList& method);
const char* function_doc(const ParameterList& function);

// A module function's definition: the fastcall convention with keywords, and
// the docstring that carries its text signature.
template <class Function>
PyMethodDef module_function(const ParameterList& parameters, Function body) {
    return {parameters.function_name, reinterpret_cast<PyCFunction>(reinterpret_cast<void*>(body)),
            METH_FASTCALL | METH_KEYWORDS, function_doc(parameters)};
}

}  // namespace ondulo::py
