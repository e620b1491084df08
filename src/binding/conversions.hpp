#pragma once
// Conversions between Python objects and the computation's values: the
// arguments coming in, with the messages of a failed conversion, and the
// results going out as new Python objects.
#include <Python.h>

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "calls.hpp"
#include "complex.hpp"
#include "layer.hpp"
#include "parameters.hpp"
#include "target.hpp"

namespace ondulo::py {

// ---- arguments --------------------------------------------------------------

// Replaces an exact TypeError in the indicator by "argument '{name}': {message}"
// with the original as __cause__; other exceptions stay as they are.
void prefix_type_error(const char* name);

// Runs a conversion of parameter `name`; an exact TypeError from it comes out
// as "argument '{name}': {message}" with the original as __cause__.
template <class Convert>
auto convert_argument(const char* name, Convert&& convert) -> decltype(convert()) {
    try {
        return convert();
    } catch (...) {
        set_python_error_from_current_exception();
    }
    prefix_type_error(name);
    throw ErrorAlreadySet{};
}

// Converts bound argument I with `convert`, under the name that the
// declaration gives it; an I past the declaration does not compile.
template <std::size_t I, std::size_t N, class Convert>
auto convert_bound(const Parameters<N>& parameters, const Bound<N>& bound, Convert&& convert) {
    PyObject* argument = std::get<I>(bound);
    return convert_argument(parameters.names[I], [&] { return convert(argument); });
}

// The same for an optional parameter: `absent` when the caller did not give it.
template <std::size_t I, std::size_t N, class Convert, class Value>
Value convert_bound_or(const Parameters<N>& parameters, const Bound<N>& bound, Convert&& convert,
                       Value absent) {
    if (std::get<I>(bound) == nullptr) return absent;
    return convert_bound<I>(parameters, bound, convert);
}

double to_double(PyObject* object);
target_size to_index(PyObject* object);

// The layers of a sequence, each item converted by `to_layer`, in order.
// TypeError for a str and for an object that is no sequence; an exception of
// the iteration passes unchanged.
std::vector<Layer> to_layer_sequence(PyObject* object, Layer (*to_layer)(PyObject* item));

// "'{qualname of the object's type}' object cannot be converted to '{target}'"
[[noreturn]] void throw_cannot_convert(PyObject* object, const char* target);

// The type's __qualname__ or __name__, "<unknown>" when it cannot be read.
std::string type_qualname(PyTypeObject* type);
std::string type_name(PyTypeObject* type);

// ---- results ----------------------------------------------------------------

PyObject* new_float(double value);
PyObject* new_float_list(const std::vector<double>& values);
PyObject* new_complex_list(const std::vector<Complex>& values);

}  // namespace ondulo::py
