// Python class Layer: an immutable (n, d) pair with a text form.
#include "calls.hpp"
#include "conversions.hpp"
#include "instances.hpp"
#include "parameters.hpp"
#include "python_classes.hpp"
#include "type_creation.hpp"

namespace ondulo::py {
namespace {

constexpr Parameters<2> constructor{"Layer", "__new__", {"n", "d"}, 2};

PyObject* layer_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    return entry([&] {
        check_constructor_class(type, layer_type(), constructor.class_name);
        const Bound<2> bound = bind_tuple(constructor, args, kwargs);
        const double n = convert_bound<0>(constructor, bound, to_double);
        const double d = convert_bound<1>(constructor, bound, to_double);
        return new_instance(type, Layer{n, d});
    });
}

PyObject* layer_str(PyObject* self) {
    return entry([&] {
        const std::string text = layer_text(to_layer(self));
        return check(PyUnicode_FromString(text.c_str()));
    });
}

PyTypeObject* create_layer_type() {
    return make_instance_type<Layer>(
        module_name, constructor.class_name,
        {{Py_tp_new, reinterpret_cast<void*>(layer_new)},
         {Py_tp_str, reinterpret_cast<void*>(layer_str)},
         {Py_tp_repr, reinterpret_cast<void*>(layer_str)},
         {Py_tp_doc, const_cast<char*>(class_doc(constructor))}});
}

}  // namespace

PyTypeObject* layer_type() {
    static PyTypeObject* type = create_layer_type();
    return type;
}

Layer to_layer(PyObject* object) { return copy_value<Layer>(object, layer_type(), "Layer"); }

}  // namespace ondulo::py
