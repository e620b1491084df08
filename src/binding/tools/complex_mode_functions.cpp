#include "complex_mode_functions.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "calls.hpp"
#include "complex_mode_fields.hpp"
#include "complex_modes.hpp"
#include "conversions.hpp"
#include "field_buffers.hpp"
#include "held_buffer.hpp"
#include "indented_search.hpp"
#include "instances.hpp"
#include "mode_dispersion.hpp"
#include "parameters.hpp"
#include "pyref.hpp"
#include "released_lock.hpp"
#include "tools_arguments.hpp"

namespace ondulo::py {
namespace {

constexpr const char* module = "ondulo_tools";

// (re_min, re_max, im_min, im_max): a sequence of four real numbers.
Region to_region(PyObject* object) {
    if (PyUnicode_Check(object) || PyBytes_Check(object) || !PySequence_Check(object))
        throw_cannot_convert(object, "a (re_min, re_max, im_min, im_max) tuple");
    Ref fast(check(PySequence_Fast(object, "a (re_min, re_max, im_min, im_max) tuple")));
    if (PySequence_Fast_GET_SIZE(fast.get()) != 4)
        throw BoundaryError{PyExc_TypeError,
                            "a region is (re_min, re_max, im_min, im_max), four numbers, not " +
                                std::to_string(static_cast<long long>(PySequence_Fast_GET_SIZE(fast.get())))};
    double values[4];
    for (Py_ssize_t i = 0; i < 4; ++i) values[i] = to_double(PySequence_Fast_GET_ITEM(fast.get(), i));
    return Region{values[0], values[1], values[2], values[3]};
}

PyObject* new_complex(Complex z) { return check(PyComplex_FromDoubles(z.re, z.im)); }

// One root as (neff, beta, g_first, g_last, multiplicity, kind,
// radiates_first, radiates_last, error), kind 0 guided, 1 leaky, 2 improper
// slow, 3 other improper, 4 incoming; error bounds |Re| and |Im| of the
// error of neff in its two parts.
PyObject* new_root(const ComplexRoot& root) {
    Ref neff(new_complex(root.neff));
    Ref beta(new_complex(root.beta));
    Ref first(new_complex(root.roots.first));
    Ref last(new_complex(root.roots.last));
    Ref multiplicity(check(PyLong_FromUnsignedLongLong(root.multiplicity)));
    Ref kind(check(PyLong_FromLong(static_cast<long>(root.kind))));
    Ref radiates_first(check(PyBool_FromLong(root.radiates_first)));
    Ref radiates_last(check(PyBool_FromLong(root.radiates_last)));
    Ref error(new_complex(root.error));
    return check(PyTuple_Pack(9, neff.get(), beta.get(), first.get(), last.get(), multiplicity.get(),
                              kind.get(), radiates_first.get(), radiates_last.get(), error.get()));
}

constexpr Parameters<6> complex_modes_parameters{
    module, "complex_modes", {"layers", "omega", "polarization", "region", "guided_only", "refused"}, 3};

bool to_flag(PyObject* object) {
    const int value = PyObject_IsTrue(object);
    if (value < 0) throw_error_already_set();
    return value != 0;
}

// The kinds refused on a region's edge: 1 guided, 2 leaky, as bits.
EdgeKinds to_edge_kinds(PyObject* object) {
    const long bits = PyLong_AsLong(object);
    if (bits == -1 && PyErr_Occurred()) throw_error_already_set();
    return EdgeKinds{(bits & 1) != 0, (bits & 2) != 0};
}

// (roots, zeros in the region, the region, evaluations for the count,
// evaluations in all, improper zeros not located, the points of a given
// region's boundary its contour was indented round, the half-side of those
// squares, whether the default region is bounded); the default region for
// region=None; guided_only leaves the parts that hold only improper zeros;
// `refused` (bits: 1 guided, 2 leaky; both by default) the kinds of root
// that may not lie on a given region's edge.
PyObject* complex_modes(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry([&] {
        const Bound<6> bound = bind_fastcall(complex_modes_parameters, args, nargs, kwnames);
        const std::vector<ComplexLayer> layers =
            convert_bound<0>(complex_modes_parameters, bound, to_complex_stack_layers);
        const double omega = convert_bound<1>(complex_modes_parameters, bound, to_double);
        const Polarization polarization =
            convert_bound<2>(complex_modes_parameters, bound, to_polarization_member);
        const std::optional<Region> given = convert_bound_or<3>(
            complex_modes_parameters, bound, [](PyObject* o) { return std::optional<Region>(to_region(o)); },
            std::optional<Region>());
        ComplexSearchOptions options;
        options.guided_only = convert_bound_or<4>(complex_modes_parameters, bound, to_flag, false);
        const EdgeKinds refused = convert_bound_or<5>(complex_modes_parameters, bound, to_edge_kinds, EdgeKinds{});
        Region region;
        bool bounded = true;
        std::vector<Complex> indented;
        double half_side = 0.0;
        const ComplexModes modes = without_lock([&](Interruption signals) {
            if (given) {
                // A region of the caller's is its own: its contour passes
                // round the branch points and the roots of other kinds on
                // its edges.
                region = *given;
                IndentedModes found =
                    indented_complex_modes(layers, omega, polarization, region, signals, options, refused);
                indented = found.points;
                half_side = found.half_side;
                return found.modes;
            }
            region = default_region(layers, ComplexDispersion(layers, omega, polarization), options.guided_only,
                                    bounded);
            // The default region's edges are moved out a little when a mode or a
            // branch point lies on one.
            for (int attempt = 0;; ++attempt) {
                try {
                    return ondulo::complex_modes(layers, omega, polarization, region, signals, options);
                } catch (const ZeroOnBoundary&) {
                    if (attempt == 3) throw;
                    const double step = 1e-3 * (region.re_max - region.re_min);
                    region = Region{region.re_min * (1.0 - 1e-3), region.re_max + step,
                                    region.im_min - step, region.im_max + step};
                }
            }
        });
        Ref roots(check(PyList_New(0)));
        for (const ComplexRoot& root : modes.roots) {
            Ref item(new_root(root));
            if (PyList_Append(roots.get(), item.get()) < 0) throw_error_already_set();
        }
        Ref zeros(check(PyLong_FromLongLong(modes.zeros_in_region)));
        Ref bounds(check(Py_BuildValue("(dddd)", region.re_min, region.re_max, region.im_min, region.im_max)));
        Ref counted(check(PyLong_FromUnsignedLongLong(modes.count_evaluations)));
        Ref all(check(PyLong_FromUnsignedLongLong(modes.evaluations)));
        Ref skipped(check(PyLong_FromLongLong(modes.improper_not_located)));
        Ref points(check(PyList_New(0)));
        for (const Complex& point : indented) {
            Ref item(new_complex(point));
            if (PyList_Append(points.get(), item.get()) < 0) throw_error_already_set();
        }
        Ref side(check(PyFloat_FromDouble(half_side)));
        Ref holds(check(PyBool_FromLong(bounded)));
        return check(PyTuple_Pack(9, roots.get(), zeros.get(), bounds.get(), counted.get(), all.get(),
                                  skipped.get(), points.get(), side.get(), holds.get()));
    });
}

Complex to_complex_number(PyObject* object) {
    const Py_complex value = PyComplex_AsCComplex(object);
    if (value.real == -1.0 && PyErr_Occurred()) throw_error_already_set();
    return Complex{value.real, value.imag};
}

// The mode that the first six arguments of a complex mode function name: the
// stack, omega, the polarization, neff and the two outer roots.
struct ComplexModeArguments {
    std::vector<ComplexLayer> layers;
    double omega;
    Polarization polarization;
    Complex neff;
    OuterRoots roots;

    ComplexProfile profile(Interruption& signals) const {
        return complex_profile(layers, omega, polarization, neff, roots, &signals);
    }
};

template <std::size_t N>
ComplexModeArguments complex_mode_arguments(const Parameters<N>& parameters, const Bound<N>& bound) {
    ComplexModeArguments mode{convert_bound<0>(parameters, bound, to_complex_stack_layers),
                              convert_bound<1>(parameters, bound, to_double),
                              convert_bound<2>(parameters, bound, to_polarization_member),
                              convert_bound<3>(parameters, bound, to_complex_number),
                              {}};
    mode.roots = OuterRoots{convert_bound<4>(parameters, bound, to_complex_number),
                            convert_bound<5>(parameters, bound, to_complex_number)};
    return mode;
}

constexpr Parameters<8> complex_fields_parameters{
    module,
    "complex_mode_fields",
    {"layers", "omega", "polarization", "neff", "g_first", "g_last", "x", "out"},
    8};

// The six components of a complex mode at the positions `x` (a contiguous
// float64 buffer) into `out` (6 * len(x) complex128, Ex at every position
// first); returns whether the field is normalised (a guided mode).
PyObject* complex_mode_fields(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry([&] {
        const Bound<8> bound = bind_fastcall(complex_fields_parameters, args, nargs, kwnames);
        const ComplexModeArguments mode = complex_mode_arguments(complex_fields_parameters, bound);
        const FieldBuffers buffers(convert_bound<6>(complex_fields_parameters, bound, FieldBuffers::holder(false)),
                                   convert_bound<7>(complex_fields_parameters, bound, FieldBuffers::holder(true)));
        // The buffers stay held while the lock is released.
        const bool normalised = without_lock([&](Interruption signals) {
            const ComplexProfile profile = mode.profile(signals);
            buffers.fill([&](const double* x, std::size_t count, Complex* values) {
                evaluate_complex_fields(profile, x, count, values, &signals);
            });
            return profile.normalised;
        });
        report_filled_arrays(1, buffers.out_bytes());
        return check(PyBool_FromLong(normalised));
    });
}

constexpr Parameters<6> complex_fractions_parameters{
    module,
    "complex_mode_properties",
    {"layers", "omega", "polarization", "neff", "g_first", "g_last"},
    6};

// The share of a guided complex mode's power in every layer, its
// d(neff)/d(n_j) and its conjugated power, as a tuple of a list of floats, a
// list of complex numbers and a float.
PyObject* complex_mode_power_fractions(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                       PyObject* kwnames) {
    return entry([&] {
        const Bound<6> bound = bind_fastcall(complex_fractions_parameters, args, nargs, kwnames);
        const ComplexModeArguments mode = complex_mode_arguments(complex_fractions_parameters, bound);
        ComplexModePower power{};
        std::vector<Complex> slopes;
        without_lock([&](Interruption signals) {
            const ComplexProfile profile = mode.profile(signals);
            power = complex_mode_power(profile, &signals);
            slopes = complex_index_sensitivities(profile, &signals);
        });
        Ref fractions(new_float_list(power.fractions));
        Ref sensitivities(new_complex_list(slopes));
        Ref total(check(PyFloat_FromDouble(power.total)));
        return check(PyTuple_Pack(3, fractions.get(), sensitivities.get(), total.get()));
    });
}

constexpr Parameters<5> complex_dispersion_parameters{
    module, "complex_mode_dispersion", {"layers", "omega", "polarization", "beta", "dn_dlambda"}, 5};

// (d beta/d omega, d^2 beta/d omega^2, d^3 beta/d omega^3) of a guided mode of
// a stack with complex indices, as three complex numbers, with every layer's
// d^k n/d lambda^k, k = 1, 2, 3, as one flat sequence of three complex
// numbers per layer.
PyObject* complex_mode_dispersion(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                  PyObject* kwnames) {
    return entry([&] {
        const Bound<5> bound = bind_fastcall(complex_dispersion_parameters, args, nargs, kwnames);
        const std::vector<ComplexLayer> layers =
            convert_bound<0>(complex_dispersion_parameters, bound, to_complex_stack_layers);
        const double omega = convert_bound<1>(complex_dispersion_parameters, bound, to_double);
        const Polarization polarization =
            convert_bound<2>(complex_dispersion_parameters, bound, to_polarization_member);
        const Complex beta = convert_bound<3>(complex_dispersion_parameters, bound, to_complex_number);
        const std::vector<Complex> flat = convert_bound<4>(
            complex_dispersion_parameters, bound, [](PyObject* object) {
                if (PyUnicode_Check(object) || PyBytes_Check(object) || !PySequence_Check(object))
                    throw_cannot_convert(object, "a sequence of complex");
                Ref fast(check(PySequence_Fast(object, "a sequence of complex")));
                std::vector<Complex> values;
                for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(fast.get()); ++i)
                    values.push_back(to_complex_number(PySequence_Fast_GET_ITEM(fast.get(), i)));
                return values;
            });
        if (flat.size() != 3 * layers.size())
            throw BoundaryError{PyExc_ValueError,
                                "argument 'dn_dlambda' needs three values per layer, " +
                                    std::to_string(3 * layers.size()) + ", not " +
                                    std::to_string(flat.size())};
        std::vector<ComplexWavelengthDerivatives> derivatives(layers.size());
        for (std::size_t j = 0; j < derivatives.size(); ++j)
            derivatives[j] = {flat[3 * j], flat[3 * j + 1], flat[3 * j + 2]};
        const ComplexPropagationDerivatives values = without_lock([&](Interruption) {
            return complex_propagation_derivatives(layers, omega, polarization, beta, derivatives);
        });
        Ref first(new_complex(values.first));
        Ref second(new_complex(values.second));
        Ref third(new_complex(values.third));
        return check(PyTuple_Pack(3, first.get(), second.get(), third.get()));
    });
}

}  // namespace

PyMethodDef complex_mode_dispersion_function() {
    return module_function(complex_dispersion_parameters, complex_mode_dispersion);
}

PyMethodDef complex_mode_power_fractions_function() {
    return module_function(complex_fractions_parameters, complex_mode_power_fractions);
}

PyMethodDef complex_mode_fields_function() {
    return module_function(complex_fields_parameters, complex_mode_fields);
}

PyMethodDef complex_modes_function() {
    return module_function(complex_modes_parameters, complex_modes);
}

}  // namespace ondulo::py
