// Python classes of the two enumerations, Polarization and BackEnd.
#include <climits>
#include <cstdint>
#include <string>

#include "calls.hpp"
#include "instances.hpp"
#include "pyref.hpp"
#include "python_classes.hpp"
#include "type_creation.hpp"

namespace ondulo::py {
namespace {

template <class Enum>
struct EnumClass;

template <>
struct EnumClass<Polarization> {
    static constexpr const char* name = "Polarization";
    static constexpr const char* members[2] = {"TE", "TM"};
    static PyTypeObject* type() { return polarization_type(); }
};

template <>
struct EnumClass<BackEnd> {
    static constexpr const char* name = "BackEnd";
    static constexpr const char* members[2] = {"Scattering", "Transfer"};
    static PyTypeObject* type() { return backend_type(); }
};

template <class Enum>
Enum value_of(PyObject* self) {
    return copy_value<Enum>(self, EnumClass<Enum>::type(), EnumClass<Enum>::name);
}

template <class Enum>
PyObject* enum_repr(PyObject* self) {
    return entry([&] {
        const auto index = static_cast<unsigned>(value_of<Enum>(self));
        const std::string text =
            std::string(EnumClass<Enum>::name) + "." + EnumClass<Enum>::members[index];
        return check(PyUnicode_FromString(text.c_str()));
    });
}

template <class Enum>
PyObject* enum_int(PyObject* self) {
    return entry([&] { return check(PyLong_FromLong(static_cast<long>(value_of<Enum>(self)))); });
}

// `other` read as an integer that fits the target's signed word, if it is one.
bool read_integer(PyObject* other, long long& result) {
    Ref integer = PyLong_Check(other) ? Ref::borrow(other) : Ref(PyNumber_Index(other));
    if (!integer) return false;
    const long long value = PyLong_AsLongLong(integer.get());
    if (value == -1 && PyErr_Occurred()) return false;
    if (value < INT32_MIN || value > INT32_MAX) return false;
    result = value;
    return true;
}

template <class Enum>
PyObject* enum_richcompare(PyObject* self, PyObject* other, int op) {
    long long own = 0;
    long long theirs = 0;
    try {
        own = static_cast<long long>(value_of<Enum>(self));
    } catch (...) {
        PyErr_Clear();
        Py_RETURN_NOTIMPLEMENTED;
    }
    if (op != Py_LT && op != Py_LE && op != Py_EQ && op != Py_NE && op != Py_GT && op != Py_GE)
        Py_RETURN_NOTIMPLEMENTED;
    if (!read_integer(other, theirs)) {
        PyErr_Clear();
        if (!PyObject_TypeCheck(other, EnumClass<Enum>::type())) Py_RETURN_NOTIMPLEMENTED;
        try {
            theirs = static_cast<long long>(value_of<Enum>(other));
        } catch (...) {
            PyErr_Clear();
            Py_RETURN_NOTIMPLEMENTED;
        }
    }
    if (op == Py_EQ) return PyBool_FromLong(own == theirs);
    if (op == Py_NE) return PyBool_FromLong(own != theirs);
    Py_RETURN_NOTIMPLEMENTED;
}

template <class Enum>
PyTypeObject* create_enum_type() {
    Ref type(reinterpret_cast<PyObject*>(make_instance_type<Enum>(
        module_name, EnumClass<Enum>::name,
        {{Py_tp_new, reinterpret_cast<void*>(no_constructor)},
         {Py_tp_repr, reinterpret_cast<void*>(enum_repr<Enum>)},
         {Py_nb_int, reinterpret_cast<void*>(enum_int<Enum>)},
         {Py_tp_richcompare, reinterpret_cast<void*>(enum_richcompare<Enum>)}})));
    auto* enum_type = reinterpret_cast<PyTypeObject*>(type.get());
    for (unsigned value = 0; value < 2; ++value) {
        Ref member(new_instance(enum_type, static_cast<Enum>(value)));
        check_status(
            PyObject_SetAttrString(type.get(), EnumClass<Enum>::members[value], member.get()));
    }
    return reinterpret_cast<PyTypeObject*>(type.release());
}

}  // namespace

PyTypeObject* backend_type() {
    static PyTypeObject* type = create_enum_type<BackEnd>();
    return type;
}

PyTypeObject* polarization_type() {
    static PyTypeObject* type = create_enum_type<Polarization>();
    return type;
}

Polarization to_polarization(PyObject* object) { return value_of<Polarization>(object); }

}  // namespace ondulo::py
