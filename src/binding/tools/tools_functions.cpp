#include "tools_functions.hpp"

#include <cstddef>
#include <utility>
#include <vector>

#include "calls.hpp"
#include "complex_mode_functions.hpp"
#include "conversions.hpp"
#include "guided_modes.hpp"
#include "mode_functions.hpp"
#include "multilayer.hpp"
#include "parameters.hpp"
#include "pyref.hpp"
#include "reflectance_functions.hpp"
#include "released_lock.hpp"
#include "tools_arguments.hpp"

namespace ondulo::py {
namespace {

constexpr const char* module = "ondulo_tools";

// (layers, omega, polarization=None), shared by the two mode functions.
struct StackArguments {
    std::vector<Layer> layers;
    double omega;
    Polarization polarization;
};

template <std::size_t N>
StackArguments convert_stack_arguments(const Parameters<N>& parameters, const Bound<N>& bound) {
    StackArguments converted;
    converted.layers = convert_bound<0>(parameters, bound, to_stack_layers);
    converted.omega = convert_bound<1>(parameters, bound, to_double);
    converted.polarization =
        convert_bound_or<2>(parameters, bound, to_polarization_member, Polarization::TE);
    return converted;
}

constexpr Parameters<3> search_parameters{
    module, "search_modes", {"layers", "omega", "polarization"}, 2};

// Every effective index that MultiLayer.neff gives for the stack, in its
// order, from one run of the same search.
PyObject* search_modes(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry([&] {
        const Bound<3> bound = bind_fastcall(search_parameters, args, nargs, kwnames);
        StackArguments arguments = convert_stack_arguments(search_parameters, bound);
        MultiLayer stack;
        stack.layers = std::move(arguments.layers);
        const std::vector<double> found = without_lock([&](Interruption signals) {
            return effective_indices(stack, arguments.omega, arguments.polarization, signals);
        });
        return new_float_list(found);
    });
}

constexpr Parameters<4> guided_parameters{
    module, "guided_modes", {"layers", "omega", "polarization", "max_modes"}, 2};

// The most guided modes that guided_modes computes unless told otherwise: a
// thick layer can ask for billions, and the count is known before any work.
constexpr target_size default_max_modes = 1000000;

// Every guided mode, largest first, as the tuple (betas, effective indices).
PyObject* guided_modes(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry([&] {
        const Bound<4> bound = bind_fastcall(guided_parameters, args, nargs, kwnames);
        const StackArguments arguments = convert_stack_arguments(guided_parameters, bound);
        const target_size max_modes =
            convert_bound_or<3>(guided_parameters, bound, to_index, default_max_modes);
        std::vector<double> betas;
        std::vector<double> indices;
        without_lock([&](Interruption signals) {
            const std::vector<GuidedMode> modes = ondulo::guided_modes(
                arguments.layers, arguments.omega, arguments.polarization, signals, max_modes);
            betas.reserve(modes.size());
            indices.reserve(modes.size());
            for (const GuidedMode& mode : modes) {
                betas.push_back(mode.beta);
                indices.push_back(mode.neff);
            }
        });
        Ref beta_list(new_float_list(betas));
        Ref index_list(new_float_list(indices));
        return check(PyTuple_Pack(2, beta_list.get(), index_list.get()));
    });
}

constexpr Parameters<4> diagonal_guided_parameters{
    module, "diagonal_guided_modes", {"layers", "omega", "polarization", "max_modes"}, 2};

// Every guided mode of a stack of (nx, ny, nz, d) layers, largest first, as
// the tuple (betas, effective indices).
PyObject* diagonal_guided_modes(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                PyObject* kwnames) {
    return entry([&] {
        const Bound<4> bound = bind_fastcall(diagonal_guided_parameters, args, nargs, kwnames);
        const std::vector<DiagonalLayer> layers =
            convert_bound<0>(diagonal_guided_parameters, bound, to_diagonal_stack_layers);
        const double omega = convert_bound<1>(diagonal_guided_parameters, bound, to_double);
        const Polarization polarization = convert_bound_or<2>(
            diagonal_guided_parameters, bound, to_polarization_member, Polarization::TE);
        const target_size max_modes =
            convert_bound_or<3>(diagonal_guided_parameters, bound, to_index, default_max_modes);
        std::vector<double> betas;
        std::vector<double> indices;
        without_lock([&](Interruption signals) {
            const std::vector<GuidedMode> modes =
                ondulo::guided_modes(layers, omega, polarization, signals, max_modes);
            betas.reserve(modes.size());
            indices.reserve(modes.size());
            for (const GuidedMode& mode : modes) {
                betas.push_back(mode.beta);
                indices.push_back(mode.neff);
            }
        });
        Ref beta_list(new_float_list(betas));
        Ref index_list(new_float_list(indices));
        return check(PyTuple_Pack(2, beta_list.get(), index_list.get()));
    });
}

constexpr Parameters<1> plain_parameters{module, "plain_layers", {"layers"}, 1};

// The stack as a tuple of (n, d) float pairs, which pickle and cross
// processes where Layer objects cannot.
PyObject* plain_layers(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry([&] {
        const Bound<1> bound = bind_fastcall(plain_parameters, args, nargs, kwnames);
        const std::vector<Layer> layers = convert_bound<0>(plain_parameters, bound, to_stack_layers);
        return new_layer_pairs(layers, new_float);
    });
}

}  // namespace

PyMethodDef* tools_functions() {
    static PyMethodDef functions[] = {
        module_function(search_parameters, search_modes),
        module_function(guided_parameters, guided_modes),
        module_function(diagonal_guided_parameters, diagonal_guided_modes),
        module_function(plain_parameters, plain_layers),
        reflectance_function(), illuminated_field_function(), lit_field_samples_function(),
        complex_layers_function(),
        mode_fields_function(), mode_properties_function(), mode_dispersion_function(),
        mode_overlap_function(),
        complex_modes_function(), complex_mode_fields_function(),
        complex_mode_power_fractions_function(), complex_mode_dispersion_function(),
        {nullptr, nullptr, 0, nullptr}};
    return functions;
}

}  // namespace ondulo::py
