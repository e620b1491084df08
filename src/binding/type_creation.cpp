#include "type_creation.hpp"

#include <string>

#include "calls.hpp"
#include "conversions.hpp"
#include "pypy_shims.hpp"
#include "pyref.hpp"

namespace ondulo::py {

PyObject* no_constructor(PyTypeObject* type, PyObject*, PyObject*) {
    return entry([&]() -> PyObject* {
        throw BoundaryError{PyExc_TypeError, "No constructor defined for " + type_name(type)};
    });
}

PyTypeObject* make_type(const char* module, const char* name, std::size_t basic_size,
                        std::vector<PyType_Slot> slots) {
#ifdef PYPY_VERSION
    add_pypy_slots(slots);
#endif
    slots.push_back({0, nullptr});
    // Created under the dotted name, which sets __module__ (a bare name makes
    // CPython warn), then renamed so that the type's own name is bare.
    const std::string dotted = std::string(module) + "." + name;
    PyType_Spec spec{dotted.c_str(), static_cast<int>(basic_size), 0, Py_TPFLAGS_DEFAULT,
                     slots.data()};
    Ref type(check(PyType_FromSpec(&spec)));
    Ref bare(check(PyUnicode_FromString(name)));
    check_status(PyObject_SetAttrString(type.get(), "__name__", bare.get()));
#ifdef PYPY_VERSION
    complete_pypy_type(reinterpret_cast<PyTypeObject*>(type.get()), slots);
#endif
    return reinterpret_cast<PyTypeObject*>(type.release());
}

}  // namespace ondulo::py
