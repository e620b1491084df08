#include "boundary.hpp"

#include <cstring>
#include <new>
#include <stdexcept>

#include "errors.hpp"

namespace ondulo::py {

// ---- failures -------------------------------------------------------------

void throw_error_already_set() { throw ErrorAlreadySet{}; }

PyObject* internal_error_type() {
    static PyObject* type = PyErr_NewExceptionWithDoc(
        "ondulo_runtime.InternalError",
        "Raised when the module's own code fails internally.\n\n"
        "Like SystemExit, it derives from BaseException rather than Exception, so "
        "that it normally travels up the whole stack instead of being caught by a "
        "handler of Exception.",
        PyExc_BaseException, nullptr);
    return type;
}

namespace {

void raise(PyObject* type, const char* message) {
    if (type != nullptr) PyErr_SetString(type, message);
    // Without a class the indicator already holds the failure to create it.
}

}  // namespace

void set_python_error_from_current_exception() noexcept {
    try {
        throw;
    } catch (const ErrorAlreadySet&) {
        if (!PyErr_Occurred())
            raise(internal_error_type(), "an error was reported without an exception");
    } catch (const BoundaryError& error) {
        raise(error.type, error.message.c_str());
    } catch (const InternalFailure& failure) {
        raise(internal_error_type(), failure.what());
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::length_error&) {
        PyErr_NoMemory();
    } catch (const std::exception& failure) {
        raise(internal_error_type(), failure.what());
    } catch (...) {
        raise(internal_error_type(), "unknown internal failure");
    }
}

// ---- argument binding -----------------------------------------------------

namespace {

std::string utf8(PyObject* text) {
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(text, &size);
    if (data == nullptr) throw_error_already_set();
    return std::string(data, static_cast<std::size_t>(size));
}

[[noreturn]] void binding_error(const Signature& signature, const std::string& rest) {
    throw BoundaryError{PyExc_TypeError, std::string(signature.full_name) + " " + rest};
}

const char* was_were(std::size_t count) { return count == 1 ? "was" : "were"; }

void check_positional_count(const Signature& signature, std::size_t given) {
    const std::size_t most = signature.names.size();
    if (given <= most) return;
    const std::string counts =
        signature.required == most
            ? std::to_string(most)
            : "from " + std::to_string(signature.required) + " to " + std::to_string(most);
    binding_error(signature, "takes " + counts + " positional arguments but " +
                                 std::to_string(given) + " " + was_were(given) + " given");
}

void bind_keyword(const Signature& signature, Bound& bound, std::size_t positional,
                  PyObject* name, PyObject* value) {
    const std::string key = utf8(name);
    std::size_t index = 0;
    for (const char* parameter : signature.names) {
        if (key == parameter) {
            if (index < positional)
                binding_error(signature, "got multiple values for argument '" + key + "'");
            bound[index] = value;
            return;
        }
        ++index;
    }
    binding_error(signature, "got an unexpected keyword argument '" + key + "'");
}

// Reports missing required parameters, then drops None from optional ones.
void finish_binding(const Signature& signature, Bound& bound) {
    std::vector<const char*> missing;
    std::size_t index = 0;
    for (const char* parameter : signature.names) {
        if (index < signature.required && bound[index] == nullptr) missing.push_back(parameter);
        if (index >= signature.required && bound[index] == Py_None) bound[index] = nullptr;
        ++index;
    }
    if (missing.empty()) return;
    std::string list;
    for (std::size_t i = 0; i < missing.size(); ++i) {
        if (i > 0) list += (i + 1 == missing.size()) ? (missing.size() > 2 ? ", and " : " and ") : ", ";
        list += "'" + std::string(missing[i]) + "'";
    }
    const std::size_t count = missing.size();
    binding_error(signature, "missing " + std::to_string(count) + " required positional " +
                                 (count == 1 ? "argument" : "arguments") + ": " + list);
}

}  // namespace

Bound bind_fastcall(const Signature& signature, PyObject* const* args, Py_ssize_t nargs,
                    PyObject* kwnames) {
    Bound bound{};
    const auto positional = static_cast<std::size_t>(nargs);
    check_positional_count(signature, positional);
    for (std::size_t i = 0; i < positional; ++i) bound[i] = args[i];
    if (kwnames != nullptr) {
        const Py_ssize_t count = PyTuple_GET_SIZE(kwnames);
        for (Py_ssize_t k = 0; k < count; ++k)
            bind_keyword(signature, bound, positional, PyTuple_GET_ITEM(kwnames, k),
                         args[nargs + k]);
    }
    finish_binding(signature, bound);
    return bound;
}

Bound bind_tuple(const Signature& signature, PyObject* args, PyObject* kwargs) {
    Bound bound{};
    const auto positional = static_cast<std::size_t>(PyTuple_GET_SIZE(args));
    check_positional_count(signature, positional);
    for (std::size_t i = 0; i < positional; ++i)
        bound[i] = PyTuple_GET_ITEM(args, static_cast<Py_ssize_t>(i));
    if (kwargs != nullptr) {
        Py_ssize_t position = 0;
        PyObject* name = nullptr;
        PyObject* value = nullptr;
        while (PyDict_Next(kwargs, &position, &name, &value))
            bind_keyword(signature, bound, positional, name, value);
    }
    finish_binding(signature, bound);
    return bound;
}

// ---- argument conversion --------------------------------------------------

void prefix_type_error(const char* name) {
    if (!PyErr_Occurred() || !PyErr_ExceptionMatches(PyExc_TypeError)) return;
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    if (type != PyExc_TypeError) {  // a subclass of TypeError passes unchanged
        PyErr_Restore(type, value, traceback);
        return;
    }
    PyErr_NormalizeException(&type, &value, &traceback);
    Ref original_type(type);
    Ref original(value);
    Ref original_traceback(traceback);
    if (original_traceback) PyException_SetTraceback(original.get(), original_traceback.get());
    Ref text(PyObject_Str(original.get()));
    if (!text) return;
    Ref message(PyUnicode_FromFormat("argument '%s': %U", name, text.get()));
    if (!message) return;
    Ref replacement(PyObject_CallFunctionObjArgs(PyExc_TypeError, message.get(), nullptr));
    if (!replacement) return;
    PyException_SetCause(replacement.get(), original.release());  // steals the reference
    PyErr_SetObject(PyExc_TypeError, replacement.get());
}

double to_double(PyObject* object) {
    if (PyFloat_CheckExact(object)) return PyFloat_AS_DOUBLE(object);
    const double value = PyFloat_AsDouble(object);
    if (value == -1.0 && PyErr_Occurred()) throw_error_already_set();
    return value;
}

target_size to_index(PyObject* object) {
    Ref integer = Ref::borrow(object);
    if (!PyLong_Check(object)) integer = Ref(check(PyNumber_Index(object)));
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(integer.get(), &overflow);
    if (value == -1 && overflow == 0 && PyErr_Occurred()) throw_error_already_set();
    // Both interpreters answer a negative value the same way here.
    if (overflow < 0 || (overflow == 0 && value < 0))
        throw BoundaryError{PyExc_OverflowError, "can't convert negative value to size_t"};
    if (overflow > 0 || value > 0xFFFFFFFFLL)
        throw BoundaryError{PyExc_OverflowError, "out of range integral type conversion attempted"};
    return static_cast<target_size>(value);
}

namespace {

std::string type_text_attribute(PyTypeObject* type, const char* attribute) {
    Ref text(PyObject_GetAttrString(reinterpret_cast<PyObject*>(type), attribute));
    if (text && PyUnicode_Check(text.get())) {
        const char* data = PyUnicode_AsUTF8(text.get());
        if (data != nullptr) return data;
    }
    PyErr_Clear();
    return "<unknown>";
}

}  // namespace

std::string type_qualname(PyTypeObject* type) { return type_text_attribute(type, "__qualname__"); }
std::string type_name(PyTypeObject* type) { return type_text_attribute(type, "__name__"); }

void throw_cannot_convert(PyObject* object, const char* target) {
    throw BoundaryError{PyExc_TypeError, "'" + type_qualname(Py_TYPE(object)) +
                                             "' object cannot be converted to '" + target + "'"};
}

// ---- results --------------------------------------------------------------

PyObject* new_float(double value) { return check(PyFloat_FromDouble(value)); }

namespace {

template <class Element, class Convert>
PyObject* new_list(const std::vector<Element>& values, Convert&& convert) {
    Ref list(check(PyList_New(static_cast<Py_ssize_t>(values.size()))));
    Py_ssize_t index = 0;
    for (const Element& value : values) {
        PyList_SET_ITEM(list.get(), index++, check(convert(value)));
    }
    return list.release();
}

}  // namespace

PyObject* new_float_list(const std::vector<double>& values) {
    return new_list(values, [](double value) { return PyFloat_FromDouble(value); });
}

PyObject* new_complex_list(const std::vector<Complex>& values) {
    return new_list(values,
                    [](const Complex& value) { return PyComplex_FromDoubles(value.re, value.im); });
}

// ---- the access guard -----------------------------------------------------

ReadAccess::ReadAccess(AccessGuard& guard) : guard_(guard) {
    if (guard.state == AccessGuard::writing)
        throw BoundaryError{PyExc_RuntimeError, "Already mutably borrowed"};
    ++guard.state;
}

WriteAccess::WriteAccess(AccessGuard& guard) : guard_(guard) {
    if (guard.state != 0) throw BoundaryError{PyExc_RuntimeError, "Already borrowed"};
    guard.state = AccessGuard::writing;
}

// ---- types ----------------------------------------------------------------

PyObject* no_constructor(PyTypeObject* type, PyObject*, PyObject*) {
    return entry([&]() -> PyObject* {
        throw BoundaryError{PyExc_TypeError, "No constructor defined for " + type_name(type)};
    });
}

namespace {

#ifdef PYPY_VERSION
// PyPy gives every heap-type instance a __dict__ and lets Python subclass a
// class without the base-type flag; these three restore the behaviour that
// CPython derives from the flags alone.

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

bool is_name(PyObject* name, const char* text) {
    const char* data = PyUnicode_Check(name) ? PyUnicode_AsUTF8(name) : nullptr;
    if (data == nullptr) {
        PyErr_Clear();
        return false;
    }
    return std::strcmp(data, text) == 0;
}

PyObject* get_attribute(PyObject* self, PyObject* name) {
    if (is_name(name, "__dict__")) {
        PyErr_Format(PyExc_AttributeError, "'%s' object has no attribute '__dict__'",
                     type_name(Py_TYPE(self)).c_str());
        return nullptr;
    }
    return PyObject_GenericGetAttr(self, name);
}

// The attribute tables of the classes, for the assignments below.
struct AttributeTables {
    PyTypeObject* type;
    const PyGetSetDef* properties;
    const PyMethodDef* methods;
};
std::vector<AttributeTables> attribute_tables;

// Assignment goes to a settable property of the class and nowhere else.
int set_attribute(PyObject* self, PyObject* name, PyObject* value) {
    const std::string cls = type_name(Py_TYPE(self));
    const char* key = PyUnicode_Check(name) ? PyUnicode_AsUTF8(name) : nullptr;
    if (key == nullptr) {
        PyErr_Clear();
        PyErr_SetString(PyExc_TypeError, "attribute name must be string");
        return -1;
    }
    for (const AttributeTables& tables : attribute_tables) {
        if (!PyObject_TypeCheck(self, tables.type)) continue;
        for (const PyGetSetDef* property = tables.properties; property && property->name; ++property) {
            if (std::strcmp(property->name, key) != 0) continue;
            if (property->set != nullptr) return property->set(self, value, property->closure);
            PyErr_Format(PyExc_AttributeError, "attribute '%s' of '%s' objects is not writable",
                         key, cls.c_str());
            return -1;
        }
        for (const PyMethodDef* method = tables.methods; method && method->ml_name; ++method) {
            if (std::strcmp(method->ml_name, key) != 0) continue;
            PyErr_Format(PyExc_AttributeError, "'%s' object attribute '%s' is read-only", cls.c_str(),
                         key);
            return -1;
        }
    }
    PyErr_Format(PyExc_AttributeError, "'%s' object has no attribute '%s'", cls.c_str(), key);
    return -1;
}
#endif

}  // namespace

PyTypeObject* make_type(const char* name, std::size_t basic_size, std::vector<PyType_Slot> slots) {
#ifdef PYPY_VERSION
    slots.insert(slots.end() - 1, {{Py_tp_getattro, reinterpret_cast<void*>(get_attribute)},
                                   {Py_tp_setattro, reinterpret_cast<void*>(set_attribute)}});
#endif
    // Created under the dotted name, which sets __module__ (a bare name makes
    // CPython warn), then renamed so that the type's own name is bare.
    const std::string dotted = std::string("ondulo.") + name;
    PyType_Spec spec{dotted.c_str(), static_cast<int>(basic_size), 0, Py_TPFLAGS_DEFAULT,
                     slots.data()};
    auto* type = reinterpret_cast<PyTypeObject*>(check(PyType_FromSpec(&spec)));
    Ref bare(PyUnicode_FromString(name));
    if (!bare || PyObject_SetAttrString(reinterpret_cast<PyObject*>(type), "__name__", bare.get()) < 0) {
        Py_DECREF(type);
        throw_error_already_set();
    }
#ifdef PYPY_VERSION
    AttributeTables tables{type, nullptr, nullptr};
    for (const PyType_Slot& slot : slots) {
        if (slot.slot == Py_tp_getset) tables.properties = static_cast<const PyGetSetDef*>(slot.pfunc);
        if (slot.slot == Py_tp_methods) tables.methods = static_cast<const PyMethodDef*>(slot.pfunc);
    }
    attribute_tables.push_back(tables);
    Ref guard(PyDescr_NewClassMethod(type, &subclass_guard));
    if (!guard || PyObject_SetAttrString(reinterpret_cast<PyObject*>(type), "__init_subclass__",
                                         guard.get()) < 0) {
        Py_DECREF(type);
        throw_error_already_set();
    }
#endif
    return type;
}

}  // namespace ondulo::py
