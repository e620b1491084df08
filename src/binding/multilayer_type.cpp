// Python class MultiLayer: the stack, its sampling step and its three computations.
#include <algorithm>
#include <cstddef>
#include <utility>
#include <variant>

#include "calls.hpp"
#include "conversions.hpp"
#include "instances.hpp"
#include "parameters.hpp"
#include "pyref.hpp"
#include "python_classes.hpp"
#include "type_creation.hpp"

namespace ondulo::py {

template <>
struct OwnedMemory<MultiLayer> {
    static std::size_t bytes(const MultiLayer& stack) {
        return sizeof stack + stack.layers.capacity() * sizeof(Layer);
    }
};

namespace {

using StackInstance = Instance<MultiLayer>;

constexpr Parameters<1> constructor{"MultiLayer", "__new__", {"layers"}, 1};

StackInstance& stack_receiver(PyObject* self) {
    return receiver<MultiLayer>(self, multilayer_type(), constructor.class_name);
}

// Copies the layer values out of any sequence of Layer objects.
std::vector<Layer> to_layers(PyObject* object) { return to_layer_sequence(object, to_layer); }

PyObject* multilayer_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    return entry([&] {
        check_constructor_class(type, multilayer_type(), constructor.class_name);
        const Bound<1> bound = bind_tuple(constructor, args, kwargs);
        MultiLayer stack;
        stack.layers = convert_bound<0>(constructor, bound, to_layers);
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

// The Python result that `make` builds from a search-based computation, or
// its failure text raised as the built-in Exception. A missing mode is an
// ordinary answer, so it goes straight into the error indicator: a C++
// exception would cost more than the whole call of a stack with nothing to
// scan.
template <class Result, class Make>
PyObject* found_or_raise(std::variant<Result, ModeNotFound>&& outcome, Make&& make) {
    if (auto* missing = std::get_if<ModeNotFound>(&outcome))
        return set_error(BoundaryError{PyExc_Exception, std::move(missing->message)});
    return make(std::get<Result>(std::move(outcome)));
}

// The two methods that compute one mode, neff and field: the same
// parameters, their own name and result.
struct Neff {
    static constexpr Parameters<3> parameters{
        "MultiLayer", "neff", {"omega", "polarization", "mode"}, 1};
    static PyObject* result(const MultiLayer& stack, double omega, Polarization polarization,
                            target_size mode) {
        return found_or_raise(neff(stack, omega, polarization, mode, python_signals()),
                              [](double found) { return new_float(found); });
    }
};

struct Field {
    static constexpr Parameters<3> parameters{
        "MultiLayer", "field", Neff::parameters.names, Neff::parameters.required};
    static PyObject* result(const MultiLayer& stack, double omega, Polarization polarization,
                            target_size mode) {
        return found_or_raise(field(stack, omega, polarization, mode, python_signals()),
                              [](FieldData&& found) { return new_field_data(std::move(found)); });
    }
};

// Binds and converts (omega, polarization=None, mode=None) and computes the
// method's result on the stack under a read access.
template <class Method>
PyObject* mode_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                      PyObject* kwnames) {
    return entry([&] {
        constexpr const Parameters<3>& parameters = Method::parameters;
        const Bound<3> bound = bind_fastcall(parameters, args, nargs, kwnames);
        StackInstance& stack = stack_receiver(self);
        ReadAccess access(stack.guard);
        const double omega = convert_bound<0>(parameters, bound, to_double);
        const Polarization polarization =
            convert_bound_or<1>(parameters, bound, to_polarization, Polarization::TE);
        const target_size mode = convert_bound_or<2>(parameters, bound, to_index, target_size{0});
        return Method::result(*stack.value, omega, polarization, mode);
    });
}

constexpr Parameters<0> index_parameters{"MultiLayer", "index", {}, 0};

PyObject* multilayer_index(PyObject* self, PyObject*) {
    return entry([&] {
        StackInstance& stack = stack_receiver(self);
        ReadAccess access(stack.guard);
        return new_index_data(index_profile(*stack.value, python_signals()));
    });
}

template <class Function>
PyMethodDef method(const ParameterList& parameters, Function function, int flags) {
    return {parameters.function_name,
            reinterpret_cast<PyCFunction>(reinterpret_cast<void*>(function)), flags,
            method_doc(parameters)};
}

constexpr int fast_call = METH_FASTCALL | METH_KEYWORDS;

PyMethodDef methods[] = {
    method(Neff::parameters, mode_method<Neff>, fast_call),
    method(index_parameters, multilayer_index, METH_NOARGS),
    method(Field::parameters, mode_method<Field>, fast_call),
    {nullptr, nullptr, 0, nullptr}};

PyGetSetDef properties[] = {
    {"plot_step", get_plot_step, set_plot_step, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

PyTypeObject* create_multilayer_type() {
    return make_instance_type<MultiLayer>(
        module_name, constructor.class_name,
        {{Py_tp_new, reinterpret_cast<void*>(multilayer_new)},
         {Py_tp_methods, methods},
         {Py_tp_getset, properties},
         {Py_tp_doc, const_cast<char*>(class_doc(constructor))}});
}

}  // namespace

PyTypeObject* multilayer_type() {
    static PyTypeObject* type = create_multilayer_type();
    return type;
}

}  // namespace ondulo::py
