// Python class Layer: an immutable (n, d) pair with a text form.
#include "boundary.hpp"
#include "types.hpp"

namespace ondulo::py {
namespace {

PyObject* layer_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    return entry([&] {
        static const Signature signature{"Layer.__new__()", {"n", "d"}, 2};
        const Bound bound = bind_tuple(signature, args, kwargs);
        const double n = convert_argument("n", [&] { return to_double(bound[0]); });
        const double d = convert_argument("d", [&] { return to_double(bound[1]); });
        return new_instance(type, Layer{n, d});
    });
}

PyObject* layer_str(PyObject* self) {
    return entry([&] {
        const std::string text = layer_text(copy_value<Layer>(self, layer_type(), "Layer"));
        return check(PyUnicode_FromString(text.c_str()));
    });
}

PyTypeObject* create_layer_type() {
    static const char doc[] = "Layer(n, d)\n--\n\n";
    return make_type("Layer", sizeof(Instance<Layer>),
                     {{Py_tp_new, reinterpret_cast<void*>(layer_new)},
                      {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_instance<Layer>)},
                      {Py_tp_str, reinterpret_cast<void*>(layer_str)},
                      {Py_tp_repr, reinterpret_cast<void*>(layer_str)},
                      {Py_tp_doc, const_cast<char*>(doc)},
                      {0, nullptr}});
}

}  // namespace

PyTypeObject* layer_type() {
    static PyTypeObject* type = create_layer_type();
    return type;
}

Layer to_layer(PyObject* object) { return copy_value<Layer>(object, layer_type(), "Layer"); }

}  // namespace ondulo::py
