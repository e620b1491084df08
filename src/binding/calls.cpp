#include "calls.hpp"

#include <new>
#include <stdexcept>

#include "errors.hpp"
#include "instances.hpp"
#ifdef PYPY_VERSION
#include "pypy_shims.hpp"
#endif

namespace ondulo::py {

void throw_error_already_set() { throw ErrorAlreadySet{}; }

namespace {

PyObject* internal_error = nullptr;

}  // namespace

PyObject* internal_error_type() {
    if (internal_error == nullptr) {
        internal_error = PyErr_NewExceptionWithDoc(
            "ondulo_runtime.InternalError",
            "Raised when the module's own code fails internally.\n\n"
            "Like SystemExit, it derives from BaseException rather than Exception, so "
            "that it normally travels up the whole stack instead of being caught by a "
            "handler of Exception.",
            PyExc_BaseException, nullptr);
    }
    return internal_error;
}

void adopt_internal_error_type(PyObject* type) {
    Py_INCREF(type);
    Py_XDECREF(internal_error);
    internal_error = type;
}

namespace {

void raise(PyObject* type, const char* message) {
    if (type != nullptr) PyErr_SetString(type, message);
    // Without a class the indicator already holds the failure to create it.
}

// Runs the handlers of the signals that arrived since the last check; the
// exception of a handler that raised is left in the indicator.
void check_signals(void*) {
#ifdef PYPY_VERSION
    run_pending_signal_handlers();
#else
    if (PyErr_CheckSignals() < 0) throw_error_already_set();
#endif
}

}  // namespace

Interruption python_signals() { return Interruption(check_signals, nullptr); }

void check_signals_now() { check_signals(nullptr); }

void SignalCheckedLoop::next() {
    if (++since_check_ < interval_) return;
    since_check_ = 0;
    check_signals(nullptr);
}

#ifdef PYPY_VERSION
// What one object of the C API's emulation holds outside PyPy's heap, about:
// its C-level structure, its allocation overhead and the entry that links it
// to the interpreter's object.
constexpr std::size_t bytes_per_interpreter_object = 160;

void count_interpreter_objects(std::size_t count) noexcept {
    report_built_objects(count * bytes_per_interpreter_object);
}
#endif

PyObject* set_error(const BoundaryError& error) noexcept {
    raise(error.type, error.message.c_str());
    return nullptr;
}

void set_python_error_from_current_exception() noexcept {
    try {
        throw;
    } catch (const ErrorAlreadySet&) {
        if (!PyErr_Occurred())
            raise(internal_error_type(), "an error was reported without an exception");
    } catch (const BoundaryError& error) {
        set_error(error);
    } catch (const InternalFailure& failure) {
        raise(internal_error_type(), failure.what());
    } catch (const RefusedInput& refused) {
        raise(PyExc_ValueError, refused.what());
    } catch (const OutOfMemory& failure) {
        raise(PyExc_MemoryError, failure.what());
    } catch (const std::bad_alloc&) {
        raise(PyExc_MemoryError, "out of memory for the arrays of this computation or its result");
    } catch (const std::length_error&) {
        raise(PyExc_MemoryError, "an array of this computation or its result would be larger "
                                 "than memory can hold");
    } catch (const std::exception& failure) {
        raise(internal_error_type(), failure.what());
    } catch (...) {
        raise(internal_error_type(), "unknown internal failure");
    }
}

}  // namespace ondulo::py
