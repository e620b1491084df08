// The module definition and the registration of its six classes.
#include <Python.h>

#include "calls.hpp"
#include "pyref.hpp"
#include "python_classes.hpp"

namespace ondulo::py {
namespace {

PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT, module_name, "", 0, nullptr, nullptr, nullptr, nullptr, nullptr};

struct Registration {
    const char* name;
    PyTypeObject* (*type)();
};

// The order of creation, of attribute assignment and of __all__.
constexpr Registration registrations[] = {
    {"BackEnd", backend_type},       {"Polarization", polarization_type},
    {"Layer", layer_type},           {"MultiLayer", multilayer_type},
    {"IndexData", index_data_type},  {"FieldData", field_data_type},
};

void register_class(PyObject* module, const Registration& registration) {
    PyObject* type = reinterpret_cast<PyObject*>(registration.type());
    Ref all(PyObject_GetAttrString(module, "__all__"));
    if (!all) {
        PyErr_Clear();
        all = Ref(check(PyList_New(0)));
        check_status(PyObject_SetAttrString(module, "__all__", all.get()));
    }
    Ref name(check(PyUnicode_FromString(registration.name)));
    check_status(PyList_Append(all.get(), name.get()));
    check_status(PyObject_SetAttrString(module, registration.name, type));
}

PyObject* create_module() {
    static PyObject* created = nullptr;
    if (created != nullptr) {
        Py_INCREF(created);
        return created;
    }
    Ref module(check(PyModule_Create2(&module_definition, 1013)));
    // PyPy shows the module type's own docstring when the definition's is empty.
    Ref empty(check(PyUnicode_FromString("")));
    check_status(PyObject_SetAttrString(module.get(), "__doc__", empty.get()));
    for (const Registration& registration : registrations) register_class(module.get(), registration);
    created = module.get();
    Py_INCREF(created);
    return module.release();
}

}  // namespace
}  // namespace ondulo::py

PyMODINIT_FUNC PyInit_ondulo(void) {
    return ondulo::py::entry([] { return ondulo::py::create_module(); });
}
