// Python class MultiLayer: the stack, its sampling step and its three computations.
#include <utility>
#include <variant>

#include "boundary.hpp"
#include "types.hpp"

namespace ondulo::py {
namespace {

using StackInstance = Instance<MultiLayer>;

StackInstance& stack_receiver(PyObject* self) {
    return receiver<MultiLayer>(self, multilayer_type(), "MultiLayer");
}

// Copies the layer values out of any sequence of Layer objects.
std::vector<Layer> to_layers(PyObject* object) {
    if (PyUnicode_Check(object))
        throw BoundaryError{PyExc_TypeError, "'str' object cannot be converted to an array of 'Layer'"};
    if (!PySequence_Check(object)) throw_cannot_convert(object, "Sequence");
    std::vector<Layer> layers;
    const Py_ssize_t length = PySequence_Size(object);
    if (length < 0)
        PyErr_Clear();
    else
        layers.reserve(static_cast<std::size_t>(length));
    Ref iterator(check(PyObject_GetIter(object)));
    while (Ref item{PyIter_Next(iterator.get())}) layers.push_back(to_layer(item.get()));
    if (PyErr_Occurred()) throw_error_already_set();
    return layers;
}

PyObject* multilayer_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    return entry([&] {
        static const Signature signature{"MultiLayer.__new__()", {"layers"}, 1};
        const Bound bound = bind_tuple(signature, args, kwargs);
        MultiLayer stack;
        stack.layers = convert_argument("layers", [&] { return to_layers(bound[0]); });
        return new_instance(type, std::move(stack));
    });
}

PyObject* get_plot_step(PyObject* self, void*) {
    return entry([&] {
        StackInstance& stack = stack_receiver(self);
        ReadAccess access(stack.guard);
        return new_float(stack.value->plot_step);
    });
}

int set_plot_step(PyObject* self, PyObject* value, void*) {
    return entry_status([&] {
        if (value == nullptr) throw BoundaryError{PyExc_AttributeError, "can't delete attribute"};
        const double step = convert_argument("plot_step", [&] { return to_double(value); });
        StackInstance& stack = stack_receiver(self);
        WriteAccess access(stack.guard);
        stack.value->plot_step = step;
    });
}

// The arguments shared by neff and field.
struct ModeRequest {
    double omega;
    Polarization polarization;
    target_size mode;
};

// Binds and converts (omega, polarization=None, mode=None) and runs `compute`
// on the stack under a read access.
template <class Compute>
PyObject* mode_method(const Signature& signature, PyObject* self, PyObject* const* args,
                      Py_ssize_t nargs, PyObject* kwnames, Compute&& compute) {
    return entry([&] {
        const Bound bound = bind_fastcall(signature, args, nargs, kwnames);
        StackInstance& stack = stack_receiver(self);
        ReadAccess access(stack.guard);
        ModeRequest request{};
        request.omega = convert_argument("omega", [&] { return to_double(bound[0]); });
        request.polarization =
            bound[1] == nullptr
                ? Polarization::TE
                : convert_argument("polarization", [&] { return to_polarization(bound[1]); });
        request.mode =
            bound[2] == nullptr ? 0 : convert_argument("mode", [&] { return to_index(bound[2]); });
        return compute(*stack.value, request);
    });
}

// The result of a search-based computation, or its failure text as the
// built-in Exception.
template <class Result>
Result found_or_raise(std::variant<Result, ModeNotFound>&& outcome) {
    if (auto* missing = std::get_if<ModeNotFound>(&outcome))
        throw BoundaryError{PyExc_Exception, std::move(missing->message)};
    return std::get<Result>(std::move(outcome));
}

PyObject* multilayer_neff(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kwnames) {
    static const Signature signature{"MultiLayer.neff()", {"omega", "polarization", "mode"}, 1};
    return mode_method(signature, self, args, nargs, kwnames,
                       [](const MultiLayer& stack, const ModeRequest& request) {
                           return new_float(found_or_raise(
                               neff(stack, request.omega, request.polarization, request.mode)));
                       });
}

PyObject* multilayer_field(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames) {
    static const Signature signature{"MultiLayer.field()", {"omega", "polarization", "mode"}, 1};
    return mode_method(signature, self, args, nargs, kwnames,
                       [](const MultiLayer& stack, const ModeRequest& request) {
                           return new_field_data(found_or_raise(
                               field(stack, request.omega, request.polarization, request.mode)));
                       });
}

PyObject* multilayer_index(PyObject* self, PyObject*) {
    return entry([&] {
        StackInstance& stack = stack_receiver(self);
        ReadAccess access(stack.guard);
        return new_index_data(index_profile(*stack.value));
    });
}

template <class Method>
PyCFunction as_function(Method method) {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void*>(method));
}

PyMethodDef methods[] = {
    {"neff", as_function(multilayer_neff), METH_FASTCALL | METH_KEYWORDS,
     "neff($self, omega, polarization=None, mode=None)\n--\n\n"},
    {"index", as_function(multilayer_index), METH_NOARGS, "index($self)\n--\n\n"},
    {"field", as_function(multilayer_field), METH_FASTCALL | METH_KEYWORDS,
     "field($self, omega, polarization=None, mode=None)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr}};

PyGetSetDef properties[] = {
    {"plot_step", get_plot_step, set_plot_step, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

PyTypeObject* create_multilayer_type() {
    static const char doc[] = "MultiLayer(layers)\n--\n\n";
    return make_type("MultiLayer", sizeof(StackInstance),
                     {{Py_tp_new, reinterpret_cast<void*>(multilayer_new)},
                      {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_instance<MultiLayer>)},
                      {Py_tp_methods, methods},
                      {Py_tp_getset, properties},
                      {Py_tp_doc, const_cast<char*>(doc)},
                      {0, nullptr}});
}

}  // namespace

PyTypeObject* multilayer_type() {
    static PyTypeObject* type = create_multilayer_type();
    return type;
}

}  // namespace ondulo::py
