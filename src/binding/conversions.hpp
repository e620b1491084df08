#pragma once
// Conversions between Python objects and the computation's values: the
// arguments coming in, with the messages of a failed conversion, and the
// results going out as new Python objects.
#include <Python.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "calls.hpp"
#include "complex.hpp"
#include "layer.hpp"
#include "parameters.hpp"
#include "pyref.hpp"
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

// The room to reserve for the layers of a sequence of layers: its length, at
// most a few thousand (a sequence can claim any length; only its items say how
// many there are). TypeError for a str and for an object that is no sequence;
// ValueError when its length is more than `at_most` layers.
std::size_t layer_sequence_reservation(PyObject* object, std::size_t at_most = SIZE_MAX);

// ValueError "argument 'layers': a stack of {count} layers, more than the
// {at_most} that a stack may have"; `count` null when only the sequence's
// items showed it ("more than ... layers").
[[noreturn]] void throw_too_many_layers(std::size_t at_most, const std::size_t* count);

// The layers of a sequence, each item converted by `to_layer`, in order, with
// the signal check and the interpreter-object count of every item. TypeError
// for a str and for an object that is no sequence; an exception of the
// iteration passes unchanged. ValueError for more than `at_most` layers: at
// once when the sequence's length says so, before anything is read or
// allocated, or at the first item past the limit of a sequence that claimed
// fewer.
template <class LayerValue, class Convert>
std::vector<LayerValue> to_layer_values(PyObject* object, Convert to_layer,
                                        std::size_t at_most = SIZE_MAX) {
    std::vector<LayerValue> layers;
    layers.reserve(layer_sequence_reservation(object, at_most));
    Ref iterator(check(PyObject_GetIter(object)));
    SignalCheckedLoop signals;
    while (Ref item{PyIter_Next(iterator.get())}) {
        if (layers.size() == at_most) throw_too_many_layers(at_most, nullptr);
        count_interpreter_objects(1);
        layers.push_back(to_layer(item.get()));
        signals.next();
    }
    if (PyErr_Occurred()) throw_error_already_set();
    return layers;
}

inline std::vector<Layer> to_layer_sequence(PyObject* object, Layer (*to_layer)(PyObject* item)) {
    return to_layer_values<Layer>(object, to_layer);
}

// "'{qualname of the object's type}' object cannot be converted to '{target}'"
[[noreturn]] void throw_cannot_convert(PyObject* object, const char* target);

// The type's __qualname__ or __name__, "<unknown>" when it cannot be read.
std::string type_qualname(PyTypeObject* type);
std::string type_name(PyTypeObject* type);

// ---- results ----------------------------------------------------------------

PyObject* new_float(double value);
PyObject* new_float_list(const std::vector<double>& values);
PyObject* new_complex_list(const std::vector<Complex>& values);

// The layers as a tuple of (n, d) pairs, n built by `new_index` and d a float,
// with the signal check of every pair.
template <class LayerValue, class NewIndex>
PyObject* new_layer_pairs(const std::vector<LayerValue>& layers, NewIndex new_index) {
    Ref result(check(PyTuple_New(static_cast<Py_ssize_t>(layers.size()))));
    Py_ssize_t index = 0;
    SignalCheckedLoop signals;
    for (const LayerValue& layer : layers) {
        Ref n(new_index(layer.n));
        Ref d(new_float(layer.d));
        PyTuple_SET_ITEM(result.get(), index++, check(PyTuple_Pack(2, n.get(), d.get())));
        signals.next();
    }
    return result.release();
}

}  // namespace ondulo::py
