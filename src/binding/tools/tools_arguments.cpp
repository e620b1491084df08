#include "tools_arguments.hpp"

#include <string>

#include "calls.hpp"
#include "conversions.hpp"
#include "instances.hpp"
#include "pyref.hpp"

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

// An (n, d) pair: any sequence of two real numbers, except text.
Layer pair_to_layer(PyObject* item) {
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
    return Layer{to_double(n.get()), to_double(d.get())};
}

Layer item_to_layer(PyObject* item) {
    if (PyObject_TypeCheck(item, layer_class)) return copy_value<Layer>(item, layer_class, "Layer");
    return pair_to_layer(item);
}

}  // namespace

void take_ondulo_classes(PyObject* ondulo_module) {
    if (layer_class != nullptr) return;
    layer_class = class_of(ondulo_module, "Layer");
    polarization_class = class_of(ondulo_module, "Polarization");
}

std::vector<Layer> to_stack_layers(PyObject* object) {
    return to_layer_sequence(object, item_to_layer);
}

Polarization to_polarization_member(PyObject* object) {
    return copy_value<Polarization>(object, polarization_class, "Polarization");
}

}  // namespace ondulo::py
