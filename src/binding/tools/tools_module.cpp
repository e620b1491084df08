// The module ondulo_tools._native: its definition and initialisation, which
// imports ondulo and takes over its classes and its InternalError.
#include <Python.h>

#include <utility>

#include "calls.hpp"
#include "pyref.hpp"
#include "size_limits.hpp"
#include "tools_arguments.hpp"
#include "tools_functions.hpp"

namespace ondulo::py {
namespace {

PyModuleDef module_definition = {PyModuleDef_HEAD_INIT,
                                 "ondulo_tools._native",
                                 "The native part of ondulo_tools.",
                                 0,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr};

// ondulo's InternalError class: not a module attribute, so it is taken from
// the one failure that every build of ondulo reports with it, an empty stack.
Ref ondulo_internal_error(PyObject* ondulo_module) {
    Ref stack_class(check(PyObject_GetAttrString(ondulo_module, "MultiLayer")));
    Ref no_layers(check(PyList_New(0)));
    Ref stack(check(PyObject_CallFunctionObjArgs(stack_class.get(), no_layers.get(), nullptr)));
    Ref profile(PyObject_CallMethod(stack.get(), "index", nullptr));
    if (profile)
        throw BoundaryError{PyExc_ImportError, "ondulo did not refuse an empty stack"};
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    Ref error_type(type);
    Ref error_value(value);
    Ref error_traceback(traceback);
    const bool internal = error_type && PyType_Check(error_type.get()) &&
                          PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(error_type.get()),
                                           reinterpret_cast<PyTypeObject*>(PyExc_BaseException)) &&
                          !PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(error_type.get()),
                                            reinterpret_cast<PyTypeObject*>(PyExc_Exception));
    if (!internal)
        throw BoundaryError{PyExc_ImportError,
                            "ondulo refused an empty stack with another exception than "
                            "InternalError"};
    return error_type;
}

PyObject* create_module() {
    static PyObject* created = nullptr;
    if (created != nullptr) {
        Py_INCREF(created);
        return created;
    }
    module_definition.m_methods = tools_functions();
    Ref ondulo_module(check(PyImport_ImportModule("ondulo")));
    take_ondulo_classes(ondulo_module.get());
    Ref internal_error = ondulo_internal_error(ondulo_module.get());
    adopt_internal_error_type(internal_error.get());
    Ref module(check(PyModule_Create2(&module_definition, 1013)));
    check_status(PyObject_SetAttrString(module.get(), "InternalError", internal_error.get()));
    // The limits on counts, for the Python side to refuse before it allocates.
    for (const auto& [name, limit] : {std::pair{"MAX_LAYERS", max_stack_layers},
                                      std::pair{"MAX_FIELD_POSITIONS", max_field_positions},
                                      std::pair{"MAX_REFLECTANCE_POINTS", max_reflectance_points},
                                      std::pair{"MAX_LIT_FIELD_SAMPLES", max_lit_field_samples},
                                      std::pair{"MAX_SWEEP_POINTS", max_sweep_points}}) {
        Ref value(check(PyLong_FromUnsignedLongLong(limit)));
        check_status(PyObject_SetAttrString(module.get(), name, value.get()));
    }
    created = module.get();
    Py_INCREF(created);
    return module.release();
}

}  // namespace
}  // namespace ondulo::py

PyMODINIT_FUNC PyInit__native(void) {
    return ondulo::py::entry([] { return ondulo::py::create_module(); });
}
