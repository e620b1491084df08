#include "pypy_shims.hpp"

#include <cstring>
#include <string>

#include "calls.hpp"
#include "conversions.hpp"
#include "pyref.hpp"

namespace ondulo::py {
namespace {

PyObject* refuse_subclass(PyObject* cls, PyObject*, PyObject*) {
    return entry([&]() -> PyObject* {
        // The class being declared; its registered base stands before object.
        Ref mro(check(PyObject_GetAttrString(cls, "__mro__")));
        const Py_ssize_t length = PyTuple_Check(mro.get()) ? PyTuple_GET_SIZE(mro.get()) : 0;
        std::string base = "<unknown>";
        if (length >= 2)
            base = type_name(reinterpret_cast<PyTypeObject*>(PyTuple_GET_ITEM(mro.get(), length - 2)));
        throw BoundaryError{PyExc_TypeError, "type '" + base + "' is not an acceptable base type"};
    });
}

PyMethodDef subclass_guard = {
    "__init_subclass__", reinterpret_cast<PyCFunction>(reinterpret_cast<void*>(refuse_subclass)),
    METH_VARARGS | METH_KEYWORDS, nullptr};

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
    Ref guard(check(PyDescr_NewClassMethod(type, &subclass_guard)));
    check_status(PyObject_SetAttrString(reinterpret_cast<PyObject*>(type), "__init_subclass__",
                                        guard.get()));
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
