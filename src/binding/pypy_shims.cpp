#include "pypy_shims.hpp"

#include <cstring>
#include <string>

#include "calls.hpp"
#include "conversions.hpp"
#include "pyref.hpp"

namespace ondulo::py {
namespace {

// A class refuses subclasses with an __init_subclass__ written in Python, not
// in C: PyPy builds a C-level type object for every class that crosses into
// C and never frees it, so a refusal in C kept about 2 kB for each refused
// declaration.
constexpr const char* refusal_source =
    "def __init_subclass__(cls, **kwargs):\n"
    "    raise TypeError(message)\n";

// classmethod(__init_subclass__) raising TypeError "type '{name}' is not an
// acceptable base type".
Ref subclass_refusal(const std::string& name) {
    Ref builtins(check(PyImport_ImportModule("builtins")));
    Ref scope(check(PyDict_New()));
    check_status(PyDict_SetItemString(scope.get(), "__builtins__", builtins.get()));
    Ref message(check(PyUnicode_FromString(
        ("type '" + name + "' is not an acceptable base type").c_str())));
    check_status(PyDict_SetItemString(scope.get(), "message", message.get()));
    Ref done(check(PyRun_String(refusal_source, Py_file_input, scope.get(), scope.get())));
    PyObject* function = PyDict_GetItemString(scope.get(), "__init_subclass__");  // borrowed
    if (function == nullptr) throw_error_already_set();
    return Ref(check(PyClassMethod_New(function)));
}

// The attribute name as UTF-8, or null (with no error left set) for a name
// that is no string.
const char* name_text(PyObject* name) {
    const char* data = PyUnicode_Check(name) ? PyUnicode_AsUTF8(name) : nullptr;
    if (data == nullptr) PyErr_Clear();
    return data;
}

PyObject* get_attribute(PyObject* self, PyObject* name) {
    return entry([&] {
        const char* key = name_text(name);
        if (key != nullptr && std::strcmp(key, "__dict__") == 0)
            throw BoundaryError{PyExc_AttributeError, "'" + type_name(Py_TYPE(self)) +
                                                          "' object has no attribute '__dict__'"};
        return check(PyObject_GenericGetAttr(self, name));
    });
}

// The attribute tables of the classes, for the assignments below.
struct AttributeTables {
    PyTypeObject* type;
    const PyGetSetDef* properties;
    const PyMethodDef* methods;
};
std::vector<AttributeTables> attribute_tables;

// Assignment goes to a settable property of the class and nowhere else.
void assign(PyObject* self, const std::string& cls, const char* key, PyObject* value) {
    for (const AttributeTables& tables : attribute_tables) {
        if (!PyObject_TypeCheck(self, tables.type)) continue;
        for (const PyGetSetDef* property = tables.properties; property && property->name;
             ++property) {
            if (std::strcmp(property->name, key) != 0) continue;
            if (property->set != nullptr)
                return check_status(property->set(self, value, property->closure));
            throw BoundaryError{PyExc_AttributeError, "attribute '" + std::string(key) + "' of '" +
                                                          cls + "' objects is not writable"};
        }
        for (const PyMethodDef* method = tables.methods; method && method->ml_name; ++method) {
            if (std::strcmp(method->ml_name, key) != 0) continue;
            throw BoundaryError{PyExc_AttributeError,
                                "'" + cls + "' object attribute '" + key + "' is read-only"};
        }
    }
    throw BoundaryError{PyExc_AttributeError,
                        "'" + cls + "' object has no attribute '" + key + "'"};
}

int set_attribute(PyObject* self, PyObject* name, PyObject* value) {
    return entry_status([&] {
        const std::string cls = type_name(Py_TYPE(self));
        const char* key = name_text(name);
        if (key == nullptr) throw BoundaryError{PyExc_TypeError, "attribute name must be string"};
        assign(self, cls, key, value);
    });
}

// CPython refuses to pickle an instance of a class whose objects hold C data
// and no __reduce__; PyPy pickles its emulated __dict__, and the result does
// not load. Every class refuses with CPython's text.
PyObject* pickle_refusal() {
    static PyObject* const refusal = define_python_functions(
        "def __reduce_ex__(self, protocol):\n"
        "    raise TypeError(f\"cannot pickle {type(self).__name__!r} object\")\n",
        {"__reduce_ex__"})[0];
    return refusal;
}

}  // namespace

void add_pypy_slots(std::vector<PyType_Slot>& slots) {
    slots.push_back({Py_tp_getattro, reinterpret_cast<void*>(get_attribute)});
    slots.push_back({Py_tp_setattro, reinterpret_cast<void*>(set_attribute)});
}

void complete_pypy_type(PyTypeObject* type, const std::vector<PyType_Slot>& slots) {
    AttributeTables tables{type, nullptr, nullptr};
    for (const PyType_Slot& slot : slots) {
        if (slot.slot == Py_tp_getset) tables.properties = static_cast<const PyGetSetDef*>(slot.pfunc);
        if (slot.slot == Py_tp_methods) tables.methods = static_cast<const PyMethodDef*>(slot.pfunc);
    }
    attribute_tables.push_back(tables);
    Ref refusal = subclass_refusal(type_name(type));
    check_status(PyObject_SetAttrString(reinterpret_cast<PyObject*>(type), "__init_subclass__",
                                        refusal.get()));
    check_status(PyObject_SetAttrString(reinterpret_cast<PyObject*>(type), "__reduce_ex__",
                                        pickle_refusal()));
}

namespace {

// A function whose loop turns once, so that the interpreter reaches a back
// edge, where PyPy runs the handlers of pending signals.
PyObject* make_signal_poll() {
    return define_python_functions("def poll():\n    for _ in (0, 1):\n        pass\n",
                                   {"poll"})[0];
}

}  // namespace

std::vector<PyObject*> define_python_functions(const char* source,
                                               std::initializer_list<const char*> names) {
    Ref globals(check(PyDict_New()));
    check_status(PyDict_SetItemString(globals.get(), "__builtins__", PyEval_GetBuiltins()));
    Ref done(check(PyRun_String(source, Py_file_input, globals.get(), globals.get())));
    std::vector<PyObject*> functions;
    for (const char* name : names) {
        PyObject* function = PyDict_GetItemString(globals.get(), name);  // borrowed
        if (function == nullptr) {
            for (PyObject* kept : functions) Py_DECREF(kept);
            throw BoundaryError{PyExc_SystemError, std::string("no function ") + name};
        }
        Py_INCREF(function);
        functions.push_back(function);
    }
    return functions;
}

void run_pending_signal_handlers() {
    static PyObject* const poll = make_signal_poll();
    Ref result(check(PyObject_CallObject(poll, nullptr)));
}

}  // namespace ondulo::py
