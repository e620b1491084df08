#include "complex_mode_functions.hpp"

#include <optional>
#include <string>
#include <vector>

#include "calls.hpp"
#include "complex_modes.hpp"
#include "conversions.hpp"
#include "parameters.hpp"
#include "pyref.hpp"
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
// radiates_first, radiates_last), kind 0 guided, 1 leaky, 2 improper slow,
// 3 other improper.
PyObject* new_root(const ComplexRoot& root) {
    Ref neff(new_complex(root.neff));
    Ref beta(new_complex(root.beta));
    Ref first(new_complex(root.roots.first));
    Ref last(new_complex(root.roots.last));
    Ref multiplicity(check(PyLong_FromUnsignedLongLong(root.multiplicity)));
    Ref kind(check(PyLong_FromLong(static_cast<long>(root.kind))));
    Ref radiates_first(check(PyBool_FromLong(root.radiates_first)));
    Ref radiates_last(check(PyBool_FromLong(root.radiates_last)));
    return check(PyTuple_Pack(8, neff.get(), beta.get(), first.get(), last.get(), multiplicity.get(),
                              kind.get(), radiates_first.get(), radiates_last.get()));
}

constexpr Parameters<4> complex_modes_parameters{
    module, "complex_modes", {"layers", "omega", "polarization", "region"}, 3};

// (roots, zeros in the region, the region, evaluations for the count,
// evaluations in all); the default region for region=None.
PyObject* complex_modes(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry([&] {
        const Bound<4> bound = bind_fastcall(complex_modes_parameters, args, nargs, kwnames);
        const std::vector<ComplexLayer> layers =
            convert_bound<0>(complex_modes_parameters, bound, to_complex_stack_layers);
        const double omega = convert_bound<1>(complex_modes_parameters, bound, to_double);
        const Polarization polarization =
            convert_bound<2>(complex_modes_parameters, bound, to_polarization_member);
        const std::optional<Region> given = convert_bound_or<3>(
            complex_modes_parameters, bound, [](PyObject* o) { return std::optional<Region>(to_region(o)); },
            std::optional<Region>());
        const Region region =
            given ? *given : default_region(ComplexDispersion(layers, omega, polarization));
        const ComplexModes modes =
            ondulo::complex_modes(layers, omega, polarization, region, python_signals());
        Ref roots(check(PyList_New(0)));
        for (const ComplexRoot& root : modes.roots) {
            Ref item(new_root(root));
            if (PyList_Append(roots.get(), item.get()) < 0) throw_error_already_set();
        }
        Ref zeros(check(PyLong_FromLongLong(modes.zeros_in_region)));
        Ref bounds(check(Py_BuildValue("(dddd)", region.re_min, region.re_max, region.im_min, region.im_max)));
        Ref counted(check(PyLong_FromUnsignedLongLong(modes.count_evaluations)));
        Ref all(check(PyLong_FromUnsignedLongLong(modes.evaluations)));
        return check(PyTuple_Pack(5, roots.get(), zeros.get(), bounds.get(), counted.get(), all.get()));
    });
}

}  // namespace

PyMethodDef complex_modes_function() {
    return module_function(complex_modes_parameters, complex_modes);
}

}  // namespace ondulo::py
