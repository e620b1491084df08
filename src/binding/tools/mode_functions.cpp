#include "mode_functions.hpp"

#include <cstring>
#include <string>
#include <vector>

#include "calls.hpp"
#include "conversions.hpp"
#include "instances.hpp"
#include "mode_profile.hpp"
#include "parameters.hpp"
#include "pyref.hpp"
#include "tools_arguments.hpp"

namespace ondulo::py {
namespace {

constexpr const char* module = "ondulo_tools";

// Raw float64 values, as bytes (numpy's tobytes()); TypeError for any other
// object, ValueError for a length that is no multiple of 8.
std::vector<double> to_doubles_from_bytes(PyObject* object) {
    if (!PyBytes_Check(object)) throw_cannot_convert(object, "bytes");
    const Py_ssize_t size = PyBytes_GET_SIZE(object);
    if (size % static_cast<Py_ssize_t>(sizeof(double)) != 0)
        throw BoundaryError{PyExc_ValueError, "the positions are no whole number of float64 values"};
    std::vector<double> values(static_cast<std::size_t>(size) / sizeof(double));
    if (!values.empty()) std::memcpy(values.data(), PyBytes_AS_STRING(object), static_cast<std::size_t>(size));
    return values;
}

// A sequence of real numbers.
std::vector<double> to_double_sequence(PyObject* object) {
    if (PyUnicode_Check(object) || PyBytes_Check(object) || !PySequence_Check(object))
        throw_cannot_convert(object, "a sequence of float");
    Ref fast(check(PySequence_Fast(object, "a sequence of float")));
    const Py_ssize_t size = PySequence_Fast_GET_SIZE(fast.get());
    std::vector<double> values;
    values.reserve(static_cast<std::size_t>(size));
    for (Py_ssize_t i = 0; i < size; ++i)
        values.push_back(to_double(PySequence_Fast_GET_ITEM(fast.get(), i)));
    return values;
}

// (layers, omega, polarization, beta): one mode, as the first four
// parameters of every function here.
template <std::size_t N>
ModeProfile convert_mode(const Parameters<N>& parameters, const Bound<N>& bound) {
    const std::vector<Layer> layers = convert_bound<0>(parameters, bound, to_stack_layers);
    const double omega = convert_bound<1>(parameters, bound, to_double);
    const Polarization polarization =
        convert_bound<2>(parameters, bound, to_polarization_member);
    const double beta = convert_bound<3>(parameters, bound, to_double);
    return mode_profile(layers, omega, polarization, beta);
}

constexpr Parameters<5> fields_parameters{
    module, "mode_fields", {"layers", "omega", "polarization", "beta", "x"}, 5};

// The six components at the positions (bytes of float64), as bytes of
// complex128 in a bytearray (NumPy wraps it writable without a copy): Ex at
// every position, then Ey, ... Hz.
PyObject* mode_fields(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry([&] {
        const Bound<5> bound = bind_fastcall(fields_parameters, args, nargs, kwnames);
        const ModeProfile profile = convert_mode(fields_parameters, bound);
        const std::vector<double> x = convert_bound<4>(fields_parameters, bound, to_doubles_from_bytes);
        const std::size_t bytes = x.size() * component_count * sizeof(Complex);
        Ref result(check(PyByteArray_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(bytes))));
        evaluate_fields(profile, x.data(), x.size(),
                        reinterpret_cast<Complex*>(PyByteArray_AS_STRING(result.get())));
        report_built_objects(bytes);
        return result.release();
    });
}

constexpr Parameters<5> properties_parameters{
    module, "mode_properties", {"layers", "omega", "polarization", "beta", "dn_dlambda"}, 5};

// (power fractions, group index, d neff/d n, d neff/d d) of one mode; the
// group index with the material dispersion dn/dlambda of every layer.
PyObject* mode_properties(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry([&] {
        const Bound<5> bound = bind_fastcall(properties_parameters, args, nargs, kwnames);
        const ModeProfile profile = convert_mode(properties_parameters, bound);
        const std::vector<double> dispersion =
            convert_bound<4>(properties_parameters, bound, to_double_sequence);
        if (dispersion.size() != profile.layers.size())
            throw BoundaryError{PyExc_ValueError,
                                "argument 'dn_dlambda' needs one value per layer, " +
                                    std::to_string(profile.layers.size()) + ", not " +
                                    std::to_string(dispersion.size())};
        const Sensitivities derivatives = sensitivities(profile);
        Ref fractions(new_float_list(power_fractions(profile)));
        Ref group(new_float(group_index(profile, dispersion)));
        Ref index(new_float_list(derivatives.index));
        Ref thickness(new_float_list(derivatives.thickness));
        return check(PyTuple_Pack(4, fractions.get(), group.get(), index.get(), thickness.get()));
    });
}

constexpr Parameters<7> overlap_parameters{
    module,
    "mode_overlap",
    {"layers", "omega", "polarization", "beta", "other_layers", "other_polarization", "other_beta"},
    7};

// The integrals of (E_a x conj(H_b)) . z and (E_b x conj(H_a)) . z of two
// modes at one omega, on the merged interfaces of their stacks, as a tuple of
// two complex numbers.
PyObject* mode_overlap(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry([&] {
        const Bound<7> bound = bind_fastcall(overlap_parameters, args, nargs, kwnames);
        const ModeProfile first = convert_mode(overlap_parameters, bound);
        const std::vector<Layer> layers =
            convert_bound<4>(overlap_parameters, bound, to_stack_layers);
        const Polarization polarization =
            convert_bound<5>(overlap_parameters, bound, to_polarization_member);
        const double beta = convert_bound<6>(overlap_parameters, bound, to_double);
        const ModeProfile second = mode_profile(layers, first.omega, polarization, beta);
        const Overlaps values = overlap(first, second);
        Ref ab(check(PyComplex_FromDoubles(values.ab.re, values.ab.im)));
        Ref ba(check(PyComplex_FromDoubles(values.ba.re, values.ba.im)));
        return check(PyTuple_Pack(2, ab.get(), ba.get()));
    });
}

template <class Function>
PyMethodDef function(const ParameterList& parameters, Function body) {
    return {parameters.function_name, reinterpret_cast<PyCFunction>(reinterpret_cast<void*>(body)),
            METH_FASTCALL | METH_KEYWORDS, function_doc(parameters)};
}

}  // namespace

PyMethodDef mode_fields_function() { return function(fields_parameters, mode_fields); }
PyMethodDef mode_properties_function() { return function(properties_parameters, mode_properties); }
PyMethodDef mode_overlap_function() { return function(overlap_parameters, mode_overlap); }

}  // namespace ondulo::py
