#pragma once
// Instances of the module's classes: the value each holds, the per-object
// access guard, the receiver check, and their creation and release.
#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include "calls.hpp"
#include "conversions.hpp"

namespace ondulo::py {

// ---- the access guard -------------------------------------------------------

// 0 while free, the number of readers while read, `writing` while modified.
struct AccessGuard {
    static constexpr std::int32_t writing = -1;
    std::int32_t state;
};

// RuntimeError "Already mutably borrowed" while a writer holds the guard.
class ReadAccess {
public:
    explicit ReadAccess(AccessGuard& guard);
    ~ReadAccess() { --guard_.state; }
    ReadAccess(const ReadAccess&) = delete;
    ReadAccess& operator=(const ReadAccess&) = delete;

private:
    AccessGuard& guard_;
};

// RuntimeError "Already borrowed" unless the guard is free.
class WriteAccess {
public:
    explicit WriteAccess(AccessGuard& guard);
    ~WriteAccess() { guard_.state = 0; }
    WriteAccess(const WriteAccess&) = delete;
    WriteAccess& operator=(const WriteAccess&) = delete;

private:
    AccessGuard& guard_;
};

// ---- instances --------------------------------------------------------------

// The memory that an instance's value owns outside the Python object: the
// value itself and whatever it holds on the heap. Values that own arrays
// specialise it.
template <class Value>
struct OwnedMemory {
    static std::size_t bytes(const Value&) { return sizeof(Value); }
};

// Under PyPy the collector sees neither the memory that instances own nor
// the objects that the C API builds for Python code, and it collects only
// when its own heap fills: results that nothing holds any more can pile up
// by the gigabyte first. These two account for what the module hands out
// (see instances.cpp); both do nothing under CPython, which frees by
// reference count.
//
// Memory that a new instance owns: reported to the collector as memory
// pressure and counted towards its next step.
void report_owned_memory(std::size_t bytes) noexcept;
// The data of objects built for the caller, such as the floats of a list:
// counted towards the next step of the collector.
void report_built_objects(std::size_t bytes) noexcept;
// Arrays that the caller allocated for a call to fill, its results (NumPy's,
// whose memory and objects PyPy's collector does not see either): counted
// as results built here are.
void report_filled_arrays(std::size_t arrays, std::size_t bytes) noexcept;

// Every instance holds its value behind a pointer, so that a zero-filled
// instance (which PyPy's object.__new__ can make) is safe to use and to free:
// a null value marks an object that no constructor of this module filled in.
template <class Value>
struct Instance {
    PyObject_HEAD
    AccessGuard guard;
    Value* value;
};

// TypeError "{class_name} object was not created by its constructor"
[[noreturn]] void throw_not_constructed(const char* class_name);

// The receiver of a call: an instance of `type`, filled in by this module.
template <class Value>
Instance<Value>& receiver(PyObject* self, PyTypeObject* type, const char* class_name) {
    if (!PyObject_TypeCheck(self, type)) throw_cannot_convert(self, class_name);
    auto& instance = *reinterpret_cast<Instance<Value>*>(self);
    if (instance.value == nullptr) throw_not_constructed(class_name);
    return instance;
}

// The class that a constructor of class `own` was called for must be that
// class. CPython checks it before it calls the constructor; PyPy does not,
// and Layer.__new__(MultiLayer, 1, 2) or Layer.__new__(5, 1, 2) would hand
// the constructor a foreign class, or no class at all, to fill in. TypeError
// with CPython's texts.
void check_constructor_class(PyTypeObject* type, PyTypeObject* own, const char* class_name);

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
    report_owned_memory(OwnedMemory<Stored>::bytes(*stored));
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

}  // namespace ondulo::py
