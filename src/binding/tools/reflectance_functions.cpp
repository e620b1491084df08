#include "reflectance_functions.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "calls.hpp"
#include "conversions.hpp"
#include "illumination.hpp"
#include "instances.hpp"
#include "parameters.hpp"
#include "pyref.hpp"
#include "reflectance.hpp"
#include "released_lock.hpp"
#include "tools_arguments.hpp"

namespace ondulo::py {
namespace {

constexpr const char* module = "ondulo_tools";

// A C-contiguous one-dimensional buffer of doubles (two per element for
// complex values), released with the object.
class Buffer {
public:
    Buffer(PyObject* object, const char* name, std::size_t doubles_per_item, bool writable) {
        const int flags = PyBUF_C_CONTIGUOUS | PyBUF_FORMAT | (writable ? PyBUF_WRITABLE : 0);
        check_status(PyObject_GetBuffer(object, &view_, flags));
        held_ = true;
        const auto item = static_cast<Py_ssize_t>(sizeof(double) * doubles_per_item);
        const char* format = view_.format == nullptr ? "B" : view_.format;
        const char* expected = doubles_per_item == 1 ? "d" : "Zd";
        if (view_.ndim > 1 || view_.itemsize != item || std::strcmp(format, expected) != 0) {
            // A constructor that throws runs no destructor: the view is let go here.
            PyBuffer_Release(&view_);
            held_ = false;
            throw BoundaryError{PyExc_TypeError, std::string("argument '") + name +
                                                     "': a contiguous one-dimensional buffer of "
                                                     "format '" + expected + "' is needed"};
        }
        count_ = static_cast<std::size_t>(view_.len / item);
    }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer() {
        if (held_) PyBuffer_Release(&view_);
    }

    std::size_t size() const { return count_; }
    double* data() const { return static_cast<double*>(view_.buf); }

private:
    Py_buffer view_{};
    bool held_ = false;
    std::size_t count_ = 0;
};

constexpr Parameters<9> reflectance_parameters{
    module, "reflectance",
    {"layers", "polarization", "omega", "tangential_index", "r", "t", "R", "T", "normal_index"}, 8};

// At every point i: the stack lit at free-space wave number omega[i] and
// tangential index tangential_index[i], and with the first medium's normal
// index normal_index[i] (n0*cos(theta)) when that buffer is given; the
// coefficients go into the four output buffers, which the caller allocates
// with the points' length.
PyObject* reflectance(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry([&] {
        const Bound<9> bound = bind_fastcall(reflectance_parameters, args, nargs, kwnames);
        std::vector<ComplexLayer> layers =
            convert_bound<0>(reflectance_parameters, bound, to_complex_stack_layers);
        const Polarization polarization =
            convert_bound<1>(reflectance_parameters, bound, to_polarization_member);
        const auto names = reflectance_parameters.names;
        const Buffer omega(std::get<2>(bound), names[2], 1, false);
        const Buffer tangential(std::get<3>(bound), names[3], 1, false);
        const Buffer r(std::get<4>(bound), names[4], 2, true);
        const Buffer t(std::get<5>(bound), names[5], 2, true);
        const Buffer R(std::get<6>(bound), names[6], 1, true);
        const Buffer T(std::get<7>(bound), names[7], 1, true);
        std::unique_ptr<Buffer> normal;
        if (std::get<8>(bound) != nullptr)
            normal = std::make_unique<Buffer>(std::get<8>(bound), names[8], 1, false);
        const std::size_t count = omega.size();
        const Buffer* given = normal.get();
        for (const Buffer* buffer : {&tangential, &r, &t, &R, &T, given})
            if (buffer != nullptr && buffer->size() != count)
                throw BoundaryError{PyExc_ValueError, "the points and the results differ in length"};
        check_reflectance_points(count);
        const double* normal_data = normal == nullptr ? nullptr : normal->data();
        // The buffers stay held, and so unchanged in size, while the lock is
        // released; only their numbers are read and written.
        without_lock([&](Interruption interruption) {
            StackResponse response(std::move(layers), polarization, &interruption);
            const std::uint64_t cost = response.layers().size();
            Response points[StackResponse::block];
            for (std::size_t first = 0; first < count; first += StackResponse::block) {
                const std::size_t size = std::min(StackResponse::block, count - first);
                response.at_block(omega.data() + first, tangential.data() + first, size, points,
                                  normal_data == nullptr ? nullptr : normal_data + first);
                for (std::size_t s = 0; s < size; ++s) {
                    const std::size_t i = first + s;
                    r.data()[2 * i] = points[s].r.re;
                    r.data()[2 * i + 1] = points[s].r.im;
                    t.data()[2 * i] = points[s].t.re;
                    t.data()[2 * i + 1] = points[s].t.im;
                    R.data()[i] = points[s].R;
                    T.data()[i] = points[s].T;
                }
                interruption.advance(cost * size);
            }
        });
        report_filled_arrays(4, count * 6 * sizeof(double));
        Py_RETURN_NONE;
    });
}

constexpr Parameters<3> samples_parameters{
    module, "lit_field_samples", {"layers", "polarization", "plot_step"}, 3};

// The number of samples of the lit stack's field, for the caller to allocate
// its results: ValueError for what illuminated_field refuses of the stack and
// the step, a count past the limit among it.
PyObject* lit_field_samples(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry([&] {
        const Bound<3> bound = bind_fastcall(samples_parameters, args, nargs, kwnames);
        const std::vector<ComplexLayer> layers =
            convert_bound<0>(samples_parameters, bound, to_complex_stack_layers);
        const Polarization polarization =
            convert_bound<1>(samples_parameters, bound, to_polarization_member);
        const double plot_step = convert_bound<2>(samples_parameters, bound, to_double);
        const std::size_t samples = without_lock([&](Interruption signals) {
            return ondulo::lit_field_samples(layers, polarization, plot_step, &signals);
        });
        return check(PyLong_FromSize_t(samples));
    });
}

constexpr Parameters<8> field_parameters{
    module,
    "illuminated_field",
    {"layers", "polarization", "omega", "tangential_index", "plot_step", "x", "fields", "normal_index"},
    7};

// The field of the lit stack on its sampling grid, written into the caller's
// buffers: `x` (float64) takes the positions and `fields` (complex128, six
// times as long) Ex at every sample, then Ey, Ez, Hx, Hy, Hz; both as long as
// lit_field_samples says. normal_index, when given, is the first medium's
// (n0*cos(theta)). The results are the caller's arrays: no object is built
// per call, which PyPy would count only when it collects.
PyObject* illuminated_field(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry([&] {
        const Bound<8> bound = bind_fastcall(field_parameters, args, nargs, kwnames);
        const std::vector<ComplexLayer> layers =
            convert_bound<0>(field_parameters, bound, to_complex_stack_layers);
        const Polarization polarization =
            convert_bound<1>(field_parameters, bound, to_polarization_member);
        const double omega = convert_bound<2>(field_parameters, bound, to_double);
        const double tangential = convert_bound<3>(field_parameters, bound, to_double);
        const double plot_step = convert_bound<4>(field_parameters, bound, to_double);
        const auto names = field_parameters.names;
        const Buffer x(std::get<5>(bound), names[5], 1, true);
        const Buffer fields(std::get<6>(bound), names[6], 2, true);
        const bool given = std::get<7>(bound) != nullptr;
        const double normal = given ? convert_bound<7>(field_parameters, bound, to_double) : 0.0;
        const std::size_t samples = x.size();
        if (fields.size() != 6 * samples)
            throw BoundaryError{PyExc_ValueError,
                                "argument 'fields' must hold 6 complex128 values per float64 of 'x'"};
        // The buffers stay held, and so unchanged in size, while the lock is
        // released; the computation checks that the grid has their length.
        without_lock([&](Interruption signals) {
            if (ondulo::lit_field_samples(layers, polarization, plot_step, &signals) != samples)
                throw BoundaryError{PyExc_ValueError,
                                    "argument 'x' must have the length that lit_field_samples gives"};
            write_illuminated_field(layers, polarization, omega, tangential, given ? &normal : nullptr,
                                    plot_step, x.data(), reinterpret_cast<Complex*>(fields.data()),
                                    samples, signals);
        });
        report_filled_arrays(2, samples * (sizeof(double) + 6 * sizeof(Complex)));
        Py_RETURN_NONE;
    });
}

static_assert(sizeof(Complex) == 2 * sizeof(double), "complex values are two doubles");

constexpr Parameters<1> complex_parameters{module, "complex_layers", {"layers"}, 1};

// The stack as a tuple of (n, d) pairs, n a complex number.
PyObject* complex_layers(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry([&] {
        const Bound<1> bound = bind_fastcall(complex_parameters, args, nargs, kwnames);
        const std::vector<ComplexLayer> layers =
            convert_bound<0>(complex_parameters, bound, to_complex_stack_layers);
        return new_layer_pairs(layers, [](const Complex& n) {
            return check(PyComplex_FromDoubles(n.re, n.im));
        });
    });
}

}  // namespace

PyMethodDef reflectance_function() { return module_function(reflectance_parameters, reflectance); }

PyMethodDef illuminated_field_function() { return module_function(field_parameters, illuminated_field); }

PyMethodDef lit_field_samples_function() { return module_function(samples_parameters, lit_field_samples); }

PyMethodDef complex_layers_function() { return module_function(complex_parameters, complex_layers); }

}  // namespace ondulo::py
