#include "conversions.hpp"

#include <algorithm>
#include <string>

#include "pyref.hpp"
#ifdef PYPY_VERSION
#include "pypy_shims.hpp"
#endif

namespace ondulo::py {

// ---- arguments --------------------------------------------------------------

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

namespace {

// An object that only __index__ makes a number: CPython's float conversion
// takes its integer, PyPy's refuses it.
bool is_index_only(PyObject* object) {
    if (PyLong_Check(object) || !PyIndex_Check(object)) return false;
    const int has_float =
        PyObject_HasAttrString(reinterpret_cast<PyObject*>(Py_TYPE(object)), "__float__");
    return has_float == 0;
}

}  // namespace

// CPython's float conversion on both interpreters: a float, of any float
// class, gives its value; an object with __float__ what that returns; an
// object with __index__ alone its integer.
double to_double(PyObject* object) {
    if (PyFloat_Check(object)) return PyFloat_AS_DOUBLE(object);
    if (is_index_only(object)) {
        Ref integer(check(PyNumber_Index(object)));
        const double value = PyLong_AsDouble(integer.get());
        if (value == -1.0 && PyErr_Occurred()) throw_error_already_set();
        return value;
    }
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

// The most layers that a sequence's length reserves room for in advance: a
// sequence can claim any length, and only its items say how many there are.
constexpr std::size_t reserved_layers_at_most = 4096;

}  // namespace

std::size_t layer_sequence_reservation(PyObject* object, std::size_t at_most) {
    if (PyUnicode_Check(object))
        throw BoundaryError{PyExc_TypeError, "'str' object cannot be converted to an array of 'Layer'"};
    if (!PySequence_Check(object)) throw_cannot_convert(object, "Sequence");
    const Py_ssize_t length = PySequence_Size(object);
    if (length < 0) {
        PyErr_Clear();
        return 0;
    }
    const auto count = static_cast<std::size_t>(length);
    if (count > at_most) throw_too_many_layers(at_most, &count);
    return std::min(count, reserved_layers_at_most);
}

void throw_too_many_layers(std::size_t at_most, const std::size_t* count) {
    const std::string limit = std::to_string(at_most);
    throw BoundaryError{PyExc_ValueError,
                        count != nullptr
                            ? "argument 'layers': a stack of " + std::to_string(*count) +
                                  " layers, more than the " + limit + " that a stack may have"
                            : "argument 'layers': more than the " + limit +
                                  " layers that a stack may have"};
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

// ---- results ----------------------------------------------------------------

PyObject* new_float(double value) { return check(PyFloat_FromDouble(value)); }

namespace {

#ifdef PYPY_VERSION

// A list that PyPy fills natively gets its native storage (floats unboxed);
// one built element by element through the C API gets emulated storage, many
// times slower to build and heavier. So under PyPy these two functions build
// the lists, from the address of the doubles: cffi's unpack copies them into
// a float list, and the complex comprehension is compiled by PyPy's JIT. They
// read the memory during the call only.
constexpr const char* list_builders_source = R"(
from cffi import FFI

_ffi = FFI()

def float_list(address, count):
    return _ffi.unpack(_ffi.cast("double *", address), count)

def complex_list(address, count):
    parts = _ffi.cast("double *", address)
    return [complex(parts[i], parts[i + 1]) for i in range(0, 2 * count, 2)]
)";

struct ListBuilders {
    PyObject* float_list;
    PyObject* complex_list;
};

ListBuilders make_list_builders() {
    const std::vector<PyObject*> functions =
        define_python_functions(list_builders_source, {"float_list", "complex_list"});
    return ListBuilders{functions[0], functions[1]};
}

const ListBuilders& list_builders() {
    static const ListBuilders builders = make_list_builders();
    return builders;
}

// The list that `builder` makes from `count` values at `values`.
PyObject* built_list(PyObject* builder, const void* values, std::size_t count) {
    if (count == 0) return check(PyList_New(0));
    Ref address(check(PyLong_FromVoidPtr(const_cast<void*>(values))));
    Ref length(check(PyLong_FromSize_t(count)));
    return check(PyObject_CallFunctionObjArgs(builder, address.get(), length.get(), nullptr));
}

#else

// Under CPython a list filled element by element is the fastest.
template <class Element, class Convert>
PyObject* new_list(const std::vector<Element>& values, Convert&& convert) {
    Ref list(check(PyList_New(static_cast<Py_ssize_t>(values.size()))));
    Py_ssize_t index = 0;
    SignalCheckedLoop signals;
    for (const Element& value : values) {
        // Nothing but this loop sees the list; if a handler raises, the list
        // is freed with its later slots still empty, which a list allows.
        PyList_SET_ITEM(list.get(), index++, check(convert(value)));
        signals.next();
    }
    return list.release();
}

#endif

}  // namespace

namespace {

// The interpreter's MemoryError carries no text: it gets one that says what
// could not be allocated. Other exceptions pass unchanged.
template <class Build>
PyObject* list_or_memory_error(std::size_t count, const char* element, Build&& build) {
    try {
        return build();
    } catch (const ErrorAlreadySet&) {
        if (!PyErr_ExceptionMatches(PyExc_MemoryError)) throw;
        PyErr_Clear();
        throw BoundaryError{PyExc_MemoryError, "cannot allocate a list of " +
                                                   std::to_string(count) + " " + element +
                                                   " for the result"};
    }
}

}  // namespace

PyObject* new_float_list(const std::vector<double>& values) {
    return list_or_memory_error(values.size(), "floats", [&] {
#ifdef PYPY_VERSION
        return built_list(list_builders().float_list, values.data(), values.size());
#else
        return new_list(values, [](double value) { return PyFloat_FromDouble(value); });
#endif
    });
}

PyObject* new_complex_list(const std::vector<Complex>& values) {
    return list_or_memory_error(values.size(), "complex numbers", [&] {
#ifdef PYPY_VERSION
        static_assert(sizeof(Complex) == 2 * sizeof(double), "a Complex is its two parts");
        return built_list(list_builders().complex_list, values.data(), values.size());
#else
        return new_list(values, [](const Complex& value) {
            return PyComplex_FromDoubles(value.re, value.im);
        });
#endif
    });
}

}  // namespace ondulo::py
