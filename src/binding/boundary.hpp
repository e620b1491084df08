#pragma once
// The conventions every exposed call follows at the boundary with Python:
// argument binding and conversion, the per-object access guard, instance
// storage, and the one place where C++ failures become Python exceptions.
#include <Python.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "complex.hpp"
#include "pyref.hpp"
#include "target.hpp"

namespace ondulo::py {

// ---- failures -------------------------------------------------------------

// The Python error indicator is set; the entry point returns its error value.
struct ErrorAlreadySet {};

// A Python exception of the given class, raised with the message.
struct BoundaryError {
    PyObject* type;
    std::string message;
};

[[noreturn]] void throw_error_already_set();
// Throws ErrorAlreadySet when the interpreter reported an error.
inline PyObject* check(PyObject* result) {
    if (result == nullptr) throw_error_already_set();
    return result;
}

// ondulo_runtime.InternalError, derived from BaseException; created on first use.
PyObject* internal_error_type();

// Turns the exception in flight into the Python error indicator.
void set_python_error_from_current_exception() noexcept;

// Runs the body of an entry point; failures leave through the error indicator.
template <class Body>
PyObject* entry(Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        set_python_error_from_current_exception();
        return nullptr;
    }
}

template <class Body>
int entry_status(Body&& body) noexcept {
    try {
        body();
        return 0;
    } catch (...) {
        set_python_error_from_current_exception();
        return -1;
    }
}

// ---- argument binding -----------------------------------------------------

// Parameters of a constructor or method, all positional-or-keyword; the first
// `required` must be given, the others are optional and None counts as absent.
struct Signature {
    const char* full_name;  // "Layer.__new__()"
    std::initializer_list<const char*> names;
    std::size_t required;
};

// One borrowed reference per parameter, null for an absent one.
using Bound = std::array<PyObject*, 4>;

Bound bind_fastcall(const Signature& signature, PyObject* const* args, Py_ssize_t nargs,
                    PyObject* kwnames);
Bound bind_tuple(const Signature& signature, PyObject* args, PyObject* kwargs);

// ---- argument conversion --------------------------------------------------

// Replaces an exact TypeError in the indicator by "argument '{name}': {message}"
// with the original as __cause__; other exceptions stay as they are.
void prefix_type_error(const char* name);

// Runs a conversion of parameter `name`; an exact TypeError from it comes out
// as "argument '{name}': {message}" with the original as __cause__.
template <class Convert>
auto convert_argument(const char* name, Convert&& convert) -> decltype(convert()) {
    try {
        return convert();
    } catch (...) {
        set_python_error_from_current_exception();
    }
    prefix_type_error(name);
    throw ErrorAlreadySet{};
}

double to_double(PyObject* object);
target_size to_index(PyObject* object);

// "'{qualname of the object's type}' object cannot be converted to '{target}'"
[[noreturn]] void throw_cannot_convert(PyObject* object, const char* target);

std::string type_qualname(PyTypeObject* type);
std::string type_name(PyTypeObject* type);

// ---- results --------------------------------------------------------------

PyObject* new_float(double value);
PyObject* new_float_list(const std::vector<double>& values);
PyObject* new_complex_list(const std::vector<Complex>& values);

// ---- the access guard -----------------------------------------------------

// 0 while free, the number of readers while read, `writing` while modified.
struct AccessGuard {
    static constexpr std::int32_t writing = -1;
    std::int32_t state;
};

class ReadAccess {
public:
    explicit ReadAccess(AccessGuard& guard);
    ~ReadAccess() { --guard_.state; }
    ReadAccess(const ReadAccess&) = delete;
    ReadAccess& operator=(const ReadAccess&) = delete;

private:
    AccessGuard& guard_;
};

class WriteAccess {
public:
    explicit WriteAccess(AccessGuard& guard);
    ~WriteAccess() { guard_.state = 0; }
    WriteAccess(const WriteAccess&) = delete;
    WriteAccess& operator=(const WriteAccess&) = delete;

private:
    AccessGuard& guard_;
};

// ---- instances ------------------------------------------------------------

// Every instance holds its value behind a pointer, so that a zero-filled
// instance (which PyPy's object.__new__ can make) is safe to use and to free:
// a null value marks an object that no constructor of this module filled in.
template <class Value>
struct Instance {
    PyObject_HEAD
    AccessGuard guard;
    Value* value;
};

// The receiver of a call: an instance of `type`, filled in by this module.
template <class Value>
Instance<Value>& receiver(PyObject* self, PyTypeObject* type, const char* class_name) {
    if (!PyObject_TypeCheck(self, type)) throw_cannot_convert(self, class_name);
    auto& instance = *reinterpret_cast<Instance<Value>*>(self);
    if (instance.value == nullptr)
        throw BoundaryError{PyExc_TypeError,
                            std::string(class_name) + " object was not created by its constructor"};
    return instance;
}

// A copy of the value of an argument that must be an instance of `type`.
template <class Value>
Value copy_value(PyObject* object, PyTypeObject* type, const char* class_name) {
    auto& instance = receiver<Value>(object, type, class_name);
    ReadAccess access(instance.guard);
    return *instance.value;
}

// A new instance of `type` holding `value`, with a free access guard.
template <class Value>
PyObject* new_instance(PyTypeObject* type, Value&& value) {
    using Stored = std::decay_t<Value>;
    auto* stored = new Stored(std::forward<Value>(value));
    auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(type, Py_tp_alloc));
    PyObject* object = alloc(type, 0);
    if (object == nullptr) {
        delete stored;
        throw_error_already_set();
    }
    auto& instance = *reinterpret_cast<Instance<Stored>*>(object);
    instance.guard.state = 0;
    instance.value = stored;
    return object;
}

template <class Value>
void dealloc_instance(PyObject* self) {
    delete reinterpret_cast<Instance<Value>*>(self)->value;
    PyTypeObject* type = Py_TYPE(self);
    auto free = reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free));
    free(self);
    Py_DECREF(type);
}

// ---- types ----------------------------------------------------------------

// tp_new of a class without a Python constructor.
PyObject* no_constructor(PyTypeObject* type, PyObject* args, PyObject* kwargs);

// Creates a class from its slots (terminated by {0, nullptr}); the common
// shape: base object, not subclassable, no __dict__, no weak references.
PyTypeObject* make_type(const char* name, std::size_t basic_size, std::vector<PyType_Slot> slots);

}  // namespace ondulo::py
