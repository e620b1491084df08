// Python classes IndexData and FieldData: read-only result records whose
// attributes build a fresh list at every read.
#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

#include "calls.hpp"
#include "conversions.hpp"
#include "instances.hpp"
#include "python_classes.hpp"
#include "type_creation.hpp"

namespace ondulo::py {
namespace {

template <class Element>
std::size_t array_bytes(const std::vector<Element>& values) {
    return values.capacity() * sizeof(Element);
}

}  // namespace

template <>
struct OwnedMemory<IndexData> {
    static std::size_t bytes(const IndexData& data) {
        return sizeof data + array_bytes(data.x) + array_bytes(data.n);
    }
};

template <>
struct OwnedMemory<FieldData> {
    static std::size_t bytes(const FieldData& data) {
        std::size_t total = sizeof data + array_bytes(data.x);
        for (const auto* component : {&data.Ex, &data.Ey, &data.Ez, &data.Hx, &data.Hy, &data.Hz})
            total += array_bytes(*component);
        return total;
    }
};

namespace {

// The contents of a Python FieldData object: the computed record, moved in.
using PythonFieldData = FieldData;

template <class Record>
struct ResultClass;

template <>
struct ResultClass<IndexData> {
    static constexpr const char* name = "IndexData";
    static PyTypeObject* type() { return index_data_type(); }
};

template <>
struct ResultClass<PythonFieldData> {
    static constexpr const char* name = "FieldData";
    static PyTypeObject* type() { return field_data_type(); }
};

PyObject* new_list(const std::vector<double>& values) { return new_float_list(values); }
PyObject* new_list(const std::vector<Complex>& values) { return new_complex_list(values); }

// A new list of the values, whose data the collector is told about.
template <class Element>
PyObject* to_list(const std::vector<Element>& values) {
    PyObject* list = new_list(values);
    report_built_objects(values.size() * sizeof(Element));
    return list;
}

template <class Record, auto Member>
PyObject* get_member(PyObject* self, void*) {
    return entry([&] {
        auto& result = receiver<Record>(self, ResultClass<Record>::type(), ResultClass<Record>::name);
        ReadAccess access(result.guard);
        return to_list((*result.value).*Member);
    });
}

template <class Record, auto Member>
constexpr PyGetSetDef attribute(const char* name) {
    return {name, get_member<Record, Member>, nullptr, nullptr, nullptr};
}

PyGetSetDef index_attributes[] = {
    attribute<IndexData, &IndexData::x>("x"),
    attribute<IndexData, &IndexData::n>("n"),
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

PyGetSetDef field_attributes[] = {
    attribute<PythonFieldData, &PythonFieldData::x>("x"),
    attribute<PythonFieldData, &PythonFieldData::Ex>("Ex"),
    attribute<PythonFieldData, &PythonFieldData::Ey>("Ey"),
    attribute<PythonFieldData, &PythonFieldData::Ez>("Ez"),
    attribute<PythonFieldData, &PythonFieldData::Hx>("Hx"),
    attribute<PythonFieldData, &PythonFieldData::Hy>("Hy"),
    attribute<PythonFieldData, &PythonFieldData::Hz>("Hz"),
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

template <class Record>
PyTypeObject* create_result_type(PyGetSetDef* attributes) {
    return make_instance_type<Record>(module_name, ResultClass<Record>::name,
                                      {{Py_tp_new, reinterpret_cast<void*>(no_constructor)},
                                       {Py_tp_getset, attributes}});
}

}  // namespace

PyTypeObject* index_data_type() {
    static PyTypeObject* type = create_result_type<IndexData>(index_attributes);
    return type;
}

PyTypeObject* field_data_type() {
    static PyTypeObject* type = create_result_type<PythonFieldData>(field_attributes);
    return type;
}

PyObject* new_index_data(IndexData&& data) { return new_instance(index_data_type(), std::move(data)); }

PyObject* new_field_data(FieldData&& data) {
    return new_instance(field_data_type(), PythonFieldData(std::move(data)));
}

}  // namespace ondulo::py
