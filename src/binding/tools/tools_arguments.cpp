#include "tools_arguments.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "calls.hpp"
#include "conversions.hpp"
#include "instances.hpp"
#include "pyref.hpp"
#include "size_limits.hpp"

namespace ondulo::py {
namespace {

// Both modules are built from the same binding sources, so an instance of
// ondulo's classes has the layout Instance<Value> that this library reads.
PyTypeObject* layer_class = nullptr;
PyTypeObject* polarization_class = nullptr;

PyTypeObject* class_of(PyObject* module, const char* name) {
    Ref found(check(PyObject_GetAttrString(module, name)));
    if (!PyType_Check(found.get()))
        throw BoundaryError{PyExc_ImportError, std::string("ondulo.") + name + " is not a class"};
    return reinterpret_cast<PyTypeObject*>(found.release());
}

// The two items of an (n, d) pair: any sequence of two items, except text.
std::pair<Ref, Ref> pair_items(PyObject* item) {
    if (PyUnicode_Check(item) || PyBytes_Check(item) || !PySequence_Check(item))
        throw BoundaryError{PyExc_TypeError, "'" + type_qualname(Py_TYPE(item)) +
                                                 "' object cannot be converted to 'Layer' or an "
                                                 "(n, d) pair"};
    const Py_ssize_t size = PySequence_Size(item);
    if (size < 0) throw_error_already_set();
    if (size != 2)
        throw BoundaryError{PyExc_TypeError, "an (n, d) pair has 2 items, not " +
                                                 std::to_string(static_cast<long long>(size))};
    Ref n(check(PySequence_GetItem(item, 0)));
    Ref d(check(PySequence_GetItem(item, 1)));
    return {std::move(n), std::move(d)};
}

Complex to_complex_index(PyObject* object);

// A real index. A complex number (a Python or NumPy complex, or any object
// with __complex__ and no real type) is taken by its real part when its
// imaginary part is zero, and refused otherwise: a lossy stack has no modes
// in the real methods, and its loss is never dropped in silence.
double to_real_index(PyObject* object) {
    if (PyFloat_Check(object) || PyLong_Check(object)) return to_double(object);
    if (!PyComplex_Check(object) && !PyObject_HasAttrString(object, "__complex__"))
        return to_double(object);
    const Complex n = to_complex_index(object);
    if (n.im != 0.0) {
        Ref text(check(PyObject_Repr(object)));
        const char* repr = PyUnicode_AsUTF8(text.get());
        if (repr == nullptr) throw_error_already_set();
        throw BoundaryError{PyExc_TypeError,
                            std::string("the complex index ") + repr +
                                " makes a lossy stack, which this function does not take; "
                                "find_modes(..., kinds=(\"guided\", \"leaky\")) finds the modes of "
                                "lossy stacks"};
    }
    return n.re;
}

// An (n, d) pair of real numbers.
Layer pair_to_layer(PyObject* item) {
    const auto [n, d] = pair_items(item);
    return Layer{to_real_index(n.get()), to_double(d.get())};
}

Layer item_to_layer(PyObject* item) {
    if (PyObject_TypeCheck(item, layer_class)) return copy_value<Layer>(item, layer_class, "Layer");
    return pair_to_layer(item);
}

// A real or complex number: complex and its subclasses (NumPy's complex128)
// directly, other objects with __complex__ through it, anything else as a
// real number.
Complex to_complex_index(PyObject* object) {
    if (PyComplex_Check(object)) {
        const Py_complex value = PyComplex_AsCComplex(object);
        if (value.real == -1.0 && PyErr_Occurred()) throw_error_already_set();
        return Complex{value.real, value.imag};
    }
    if (!PyFloat_Check(object) && !PyLong_Check(object) &&
        PyObject_HasAttrString(object, "__complex__")) {
        const Py_complex value = PyComplex_AsCComplex(object);
        if (value.real == -1.0 && PyErr_Occurred()) throw_error_already_set();
        return Complex{value.real, value.imag};
    }
    return from_real(to_double(object));
}

// A thickness: a real number, or a complex one with imaginary part zero, as
// the rows of a complex NumPy array give it.
double to_complex_row_thickness(PyObject* object) {
    if (!PyComplex_Check(object)) return to_double(object);
    const Py_complex value = PyComplex_AsCComplex(object);
    if (value.real == -1.0 && PyErr_Occurred()) throw_error_already_set();
    if (value.imag != 0.0)
        throw BoundaryError{PyExc_TypeError, "a thickness must be real, not " +
                                                 type_qualname(Py_TYPE(object)) +
                                                 " with an imaginary part"};
    return value.real;
}

ComplexLayer item_to_complex_layer(PyObject* item) {
    if (PyObject_TypeCheck(item, layer_class)) {
        const Layer layer = copy_value<Layer>(item, layer_class, "Layer");
        return ComplexLayer{from_real(layer.n), layer.d};
    }
    const auto [n, d] = pair_items(item);
    return ComplexLayer{to_complex_index(n.get()), to_complex_row_thickness(d.get())};
}

// An (nx, ny, nz, d) item of real numbers: any sequence of four, except text.
DiagonalLayer item_to_diagonal_layer(PyObject* item) {
    if (PyUnicode_Check(item) || PyBytes_Check(item) || !PySequence_Check(item))
        throw BoundaryError{PyExc_TypeError, "'" + type_qualname(Py_TYPE(item)) +
                                                 "' object cannot be converted to an "
                                                 "(nx, ny, nz, d) layer"};
    const Py_ssize_t size = PySequence_Size(item);
    if (size < 0) throw_error_already_set();
    if (size != 4)
        throw BoundaryError{PyExc_TypeError, "an (nx, ny, nz, d) layer has 4 items, not " +
                                                 std::to_string(static_cast<long long>(size))};
    double values[4] = {0.0, 0.0, 0.0, 0.0};
    for (Py_ssize_t i = 0; i < 4; ++i) {
        Ref value(check(PySequence_GetItem(item, i)));
        values[i] = to_double(value.get());
    }
    return DiagonalLayer{values[0], values[1], values[2], values[3]};
}

}  // namespace

void take_ondulo_classes(PyObject* ondulo_module) {
    if (layer_class != nullptr) return;
    layer_class = class_of(ondulo_module, "Layer");
    polarization_class = class_of(ondulo_module, "Polarization");
}

std::vector<Layer> to_stack_layers(PyObject* object) {
    return to_layer_values<Layer>(object, item_to_layer, max_stack_layers);
}

std::vector<DiagonalLayer> to_diagonal_stack_layers(PyObject* object) {
    return to_layer_values<DiagonalLayer>(object, item_to_diagonal_layer, max_stack_layers);
}

std::vector<ComplexLayer> to_complex_stack_layers(PyObject* object) {
    return to_layer_values<ComplexLayer>(object, item_to_complex_layer, max_stack_layers);
}

void check_field_positions(std::size_t count) {
    if (count > max_field_positions)
        throw BoundaryError{PyExc_ValueError, "argument 'x': " + std::to_string(count) +
                                                  " positions, more than the " +
                                                  std::to_string(max_field_positions) +
                                                  " that one call samples"};
}

void check_reflectance_points(std::size_t count) {
    if (count > max_reflectance_points)
        throw BoundaryError{PyExc_ValueError, std::to_string(count) + " points, more than the " +
                                                  std::to_string(max_reflectance_points) +
                                                  " that one call of reflectance computes"};
}

Polarization to_polarization_member(PyObject* object) {
    return copy_value<Polarization>(object, polarization_class, "Polarization");
}

}  // namespace ondulo::py
