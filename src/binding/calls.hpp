#pragma once
// The frame of every entry point: its body runs in C++, and every failure
// leaves it as a C++ exception that one place turns into the Python
// exception the caller receives.
#include <Python.h>

#include <cstddef>
#include <string>

#include "interruption.hpp"

namespace ondulo::py {

// The Python error indicator is set; the entry point returns its error value.
struct ErrorAlreadySet {};

// A Python exception of the given class, raised with the message.
struct BoundaryError {
    PyObject* type;
    std::string message;
};

[[noreturn]] void throw_error_already_set();

// Under PyPy every object that passes between the interpreter and C code
// (an argument read, an item taken from a sequence, a result built) gets a
// C-level twin that PyPy's collector does not see and frees only when it
// runs. Calls that build no large result would otherwise pile those twins up
// by the gigabyte before a collection, so each one counts towards the
// collector's next step, as the memory that results own does. Nothing
// happens under CPython, which frees by reference count.
#ifdef PYPY_VERSION
void count_interpreter_objects(std::size_t count) noexcept;
#else
inline void count_interpreter_objects(std::size_t) noexcept {}
#endif

// Objects that every call passes besides those it converts or builds one by
// one: the call's own frame of arguments and its result.
constexpr std::size_t objects_per_call = 2;

// Throws ErrorAlreadySet when the interpreter reported an error; counts the
// new object otherwise.
inline PyObject* check(PyObject* result) {
    if (result == nullptr) throw_error_already_set();
    count_interpreter_objects(1);
    return result;
}

// The same for a status (0 or -1) that the interpreter returned.
inline void check_status(int status) {
    if (status < 0) throw_error_already_set();
}

// Sets the error indicator to `error` and returns null, the error value of
// an entry point: the same translation as for a BoundaryError thrown, for an
// expected failure that is answered without a C++ exception.
PyObject* set_error(const BoundaryError& error) noexcept;

// ondulo_runtime.InternalError, derived from BaseException; created on first
// use, unless a class was adopted before.
PyObject* internal_error_type();

// Makes `type` (a new reference is taken) the class that internal_error_type()
// returns from now on in this library, so that every module of ours raises one
// and the same class; a class created here before is released.
void adopt_internal_error_type(PyObject* type);

// Turns the exception in flight into the Python error indicator.
void set_python_error_from_current_exception() noexcept;

// Lets a long computation stop when a signal handler raises (Ctrl-C gives
// KeyboardInterrupt). The handlers run between two samples, with the
// interpreter lock held as throughout the call, and their exception reaches
// the caller unchanged.
Interruption python_signals();

// The same check, once, now; the interpreter lock must be held.
void check_signals_now();

// Checks for signals once every `interval` items of a loop over Python
// objects (converting a sequence, building a list), so that Ctrl-C stops a
// conversion of millions of items as it stops a computation.
class SignalCheckedLoop {
public:
    static constexpr std::size_t default_interval = std::size_t{1} << 14;
    explicit SignalCheckedLoop(std::size_t interval = default_interval) : interval_(interval) {}
    void next();

private:
    std::size_t interval_;
    std::size_t since_check_ = 0;
};

// Runs the body of an entry point; failures leave through the error indicator.
// Every entry point takes part in the collector's pacing under PyPy.
template <class Body>
PyObject* entry(Body&& body) noexcept {
    count_interpreter_objects(objects_per_call);
    try {
        return body();
    } catch (...) {
        set_python_error_from_current_exception();
        return nullptr;
    }
}

// The same for the entry points that answer with a status: 0, or -1 on failure.
template <class Body>
int entry_status(Body&& body) noexcept {
    count_interpreter_objects(objects_per_call);
    try {
        body();
        return 0;
    } catch (...) {
        set_python_error_from_current_exception();
        return -1;
    }
}

}  // namespace ondulo::py
