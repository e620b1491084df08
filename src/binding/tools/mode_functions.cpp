#include "mode_functions.hpp"

#include <memory>
#include <string>
#include <vector>

#include "calls.hpp"
#include "conversions.hpp"
#include "field_buffers.hpp"
#include "held_buffer.hpp"
#include "instances.hpp"
#include "mode_dispersion.hpp"
#include "mode_profile.hpp"
#include "parameters.hpp"
#include "pyref.hpp"
#include "released_lock.hpp"
#include "tools_arguments.hpp"

namespace ondulo::py {
namespace {

constexpr const char* module = "ondulo_tools";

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
struct ModeArguments {
    std::vector<Layer> layers;
    double omega;
    Polarization polarization;
    double beta;

    ModeProfile profile(Interruption& signals) const {
        return mode_profile(layers, omega, polarization, beta, &signals);
    }
};

template <std::size_t N>
ModeArguments convert_mode(const Parameters<N>& parameters, const Bound<N>& bound) {
    ModeArguments mode;
    mode.layers = convert_bound<0>(parameters, bound, to_stack_layers);
    mode.omega = convert_bound<1>(parameters, bound, to_double);
    mode.polarization = convert_bound<2>(parameters, bound, to_polarization_member);
    mode.beta = convert_bound<3>(parameters, bound, to_double);
    return mode;
}

constexpr Parameters<6> fields_parameters{
    module, "mode_fields", {"layers", "omega", "polarization", "beta", "x", "out"}, 6};

// The six components at the positions `x` (a contiguous buffer of float64)
// into `out` (a writable contiguous buffer of 6 * len(x) complex128): Ex at
// every position, then Ey, ... Hz. NumPy arrays of the caller's are read and
// written in place, with no result object to build (PyPy would copy one).
PyObject* mode_fields(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry([&] {
        const Bound<6> bound = bind_fastcall(fields_parameters, args, nargs, kwnames);
        const ModeArguments mode = convert_mode(fields_parameters, bound);
        const FieldBuffers buffers(convert_bound<4>(fields_parameters, bound, FieldBuffers::holder(false)),
                                   convert_bound<5>(fields_parameters, bound, FieldBuffers::holder(true)));
        // The buffers stay held while the lock is released.
        without_lock([&](Interruption signals) {
            const ModeProfile profile = mode.profile(signals);
            buffers.fill([&](const double* x, std::size_t count, Complex* values) {
                evaluate_fields(profile, x, count, values, &signals);
            });
        });
        report_filled_arrays(1, buffers.out_bytes());
        Py_INCREF(Py_None);
        return Py_None;
    });
}

constexpr Parameters<5> properties_parameters{
    module, "mode_properties", {"layers", "omega", "polarization", "beta", "dn_dlambda"}, 5};

// (power fractions, group index, d neff/d n, d neff/d d) of one mode; the
// group index with the material dispersion dn/dlambda of every layer.
PyObject* mode_properties(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry([&] {
        const Bound<5> bound = bind_fastcall(properties_parameters, args, nargs, kwnames);
        const ModeArguments mode = convert_mode(properties_parameters, bound);
        const std::vector<double> dispersion =
            convert_bound<4>(properties_parameters, bound, to_double_sequence);
        struct Properties {
            std::vector<double> fractions;
            double group;
            Sensitivities derivatives;
        };
        const Properties values = without_lock([&](Interruption signals) {
            const ModeProfile profile = mode.profile(signals);
            if (dispersion.size() != profile.layers.size())
                throw BoundaryError{PyExc_ValueError,
                                    "argument 'dn_dlambda' needs one value per layer, " +
                                        std::to_string(profile.layers.size()) + ", not " +
                                        std::to_string(dispersion.size())};
            return Properties{power_fractions(profile, &signals),
                              group_index(profile, dispersion, &signals),
                              sensitivities(profile, &signals)};
        });
        Ref fractions(new_float_list(values.fractions));
        Ref group(new_float(values.group));
        Ref index(new_float_list(values.derivatives.index));
        Ref thickness(new_float_list(values.derivatives.thickness));
        return check(PyTuple_Pack(4, fractions.get(), group.get(), index.get(), thickness.get()));
    });
}

constexpr Parameters<5> dispersion_parameters{
    module, "mode_dispersion", {"layers", "omega", "polarization", "beta", "dn_dlambda"}, 5};

// (d beta/d omega, d^2 beta/d omega^2, d^3 beta/d omega^3) of one guided mode,
// with every layer's d^k n/d lambda^k, k = 1, 2, 3, given as one flat
// sequence of three values per layer.
PyObject* mode_dispersion(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry([&] {
        const Bound<5> bound = bind_fastcall(dispersion_parameters, args, nargs, kwnames);
        const ModeArguments mode = convert_mode(dispersion_parameters, bound);
        const std::vector<double> flat =
            convert_bound<4>(dispersion_parameters, bound, to_double_sequence);
        if (flat.size() != 3 * mode.layers.size())
            throw BoundaryError{PyExc_ValueError,
                                "argument 'dn_dlambda' needs three values per layer, " +
                                    std::to_string(3 * mode.layers.size()) + ", not " +
                                    std::to_string(flat.size())};
        std::vector<WavelengthDerivatives> derivatives(mode.layers.size());
        for (std::size_t j = 0; j < derivatives.size(); ++j)
            derivatives[j] = {flat[3 * j], flat[3 * j + 1], flat[3 * j + 2]};
        const PropagationDerivatives values = without_lock([&](Interruption) {
            return propagation_derivatives(mode.layers, mode.omega, mode.polarization, mode.beta,
                                           derivatives);
        });
        Ref first(new_float(values.first));
        Ref second(new_float(values.second));
        Ref third(new_float(values.third));
        return check(PyTuple_Pack(3, first.get(), second.get(), third.get()));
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
        const ModeArguments first = convert_mode(overlap_parameters, bound);
        const std::vector<Layer> layers =
            convert_bound<4>(overlap_parameters, bound, to_stack_layers);
        const Polarization polarization =
            convert_bound<5>(overlap_parameters, bound, to_polarization_member);
        const double beta = convert_bound<6>(overlap_parameters, bound, to_double);
        const Overlaps values = without_lock([&](Interruption signals) {
            return overlap(first.profile(signals),
                           mode_profile(layers, first.omega, polarization, beta, &signals), &signals);
        });
        Ref ab(check(PyComplex_FromDoubles(values.ab.re, values.ab.im)));
        Ref ba(check(PyComplex_FromDoubles(values.ba.re, values.ba.im)));
        return check(PyTuple_Pack(2, ab.get(), ba.get()));
    });
}

}  // namespace

PyMethodDef mode_fields_function() { return module_function(fields_parameters, mode_fields); }
PyMethodDef mode_properties_function() { return module_function(properties_parameters, mode_properties); }
PyMethodDef mode_dispersion_function() { return module_function(dispersion_parameters, mode_dispersion); }
PyMethodDef mode_overlap_function() { return module_function(overlap_parameters, mode_overlap); }

}  // namespace ondulo::py
