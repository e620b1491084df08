#pragma once
// The frame of every entry point: its body runs in C++, and every failure
// leaves it as a C++ exception that one place turns into the Python
// exception the caller receives.
#include <Python.h>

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

// Throws ErrorAlreadySet when the interpreter reported an error.
inline PyObject* check(PyObject* result) {
    if (result == nullptr) throw_error_already_set();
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

// The same for the entry points that answer with a status: 0, or -1 on failure.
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

}  // namespace ondulo::py
