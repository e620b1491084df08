#include "multilayer.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "errors.hpp"
#include "complex.hpp"
#include "peaks.hpp"
#include "scattering_matrix.hpp"

namespace ondulo {

namespace {

// ceil(extent / step) as a sample count that a 32-bit size_t can hold: a NaN,
// a count of -1 or less, or one of 2^32 or more is refused. A count in
// (-1, 0] (ceil gives -0.0) is no samples.
target_size sample_count(double extent, double step, const char* what) {
    const double q = std::ceil(extent / step);
    if (std::isnan(q) || q <= -1.0 || q >= target_size_end) {
        throw InternalFailure(std::string("Cannot sample ") + what + ": ceil(" +
                              format_number(extent) + " / " + format_number(step) +
                              ") = " + format_number(q) +
                              " is not a sample count between 0 and 4294967295");
    }
    return static_cast<target_size>(q);
}

}  // namespace

// ---------------------------------------------------------------------------
// Sampling grid and index profile

GridData get_grid_data(const MultiLayer& stack) {
    const std::vector<Layer>& layers = stack.layers;
    const std::size_t count = layers.size();
    if (count == 0) throw InternalFailure("Cannot build the sampling grid of a stack without layers");

    const double step = stack.plot_step;
    const double d0 = layers[0].d;
    double total = 0.0;
    for (const Layer& layer : layers) total = total + layer.d;
    const double start = -d0;
    const double stop = total - d0;
    const target_size samples = sample_count(stop + d0, step, "the stack");

    GridData grid;
    grid.x.reserve(samples);
    for (target_size i = 0; i < samples; ++i) grid.x.push_back(start + step * static_cast<double>(i));

    // Layer k (k >= 1) is measured from its interface with layer k-1; the
    // last entry is the far edge of the last layer.
    grid.boundaries.resize(count + 1);
    double edge = 0.0;
    grid.boundaries[0] = edge - d0;
    for (std::size_t k = 1; k <= count; ++k) {
        edge = edge + layers[k - 1].d;
        grid.boundaries[k] = edge - d0;
    }

    // A sample on an interface belongs to the far layer, and a sample passes at
    // most one interface, so a layer thinner than the step still gets the
    // sample that first reaches it. Only the inner interfaces are passed: a
    // sample that rounding puts on or past the far edge stays in the last
    // layer, and interfaces that no sample reaches leave empty layers at the
    // end, so that every sample has a layer and there are always count + 1
    // bounds from 0 to the sample count.
    grid.sample_bounds.reserve(count + 1);
    grid.sample_bounds.push_back(0);
    std::size_t next = 1;
    for (target_size j = 0; j < samples; ++j) {
        if (next < count && grid.x[j] >= grid.boundaries[next]) {
            grid.sample_bounds.push_back(j);
            ++next;
        }
    }
    while (grid.sample_bounds.size() < count + 1) grid.sample_bounds.push_back(samples);

    // Layer 0 is measured from its interface with layer 1, the origin.
    grid.boundaries[0] = 0.0;
    return grid;
}

IndexData index_profile(const MultiLayer& stack) {
    GridData grid = get_grid_data(stack);
    const std::vector<Layer>& layers = stack.layers;
    std::vector<double> n(grid.x.size(), layers[0].n);
    for (std::size_t i = 0; i < layers.size(); ++i) {
        std::fill(n.begin() + grid.sample_bounds[i], n.begin() + grid.sample_bounds[i + 1],
                  layers[i].n);
    }
    return IndexData{std::move(grid.x), std::move(n)};
}

// ---------------------------------------------------------------------------
// Effective-index search

namespace {

// 10^-level, as 1 over a power formed by repeated multiplication.
double level_step(int level) {
    double power = 1.0;
    for (int i = 0; i < level; ++i) power *= 10.0;
    return 1.0 / power;
}

double level_threshold(int level) {
    if (level < 3) return -2.0;
    if (level < 6) return 0.0;
    if (level < 9) return 3.0;
    if (level < 12) return 6.0;
    return 9.0;
}

// log10 |1 / m11| of the stack's transfer matrix.
struct TransferCharacteristic {
    const std::vector<Layer>& layers;
    Polarization polarization;
    double omega;

    double operator()(double beta) const {
        const Matrix2 t = calculate_t_matrix(layers, polarization, omega, beta);
        const double a = t.m11.re;
        const double b = t.m11.im;
        const double q = b * b + a * a;
        return std::log10(std::hypot(a / q, 0.0 - b / q));
    }
};

// log10 |S12*S21 - S22*S11| of the stack's scattering coefficients.
struct ScatteringCharacteristic {
    const std::vector<Layer>& layers;
    Polarization polarization;
    double omega;

    double operator()(double beta) const {
        const SMatrix s = calculate_s_matrix(layers, polarization, omega, beta);
        const Complex f = s.S12 * s.S21 - s.S22 * s.S11;
        return std::log10(std::hypot(f.re, f.im));
    }
};

// Scans [lo, hi) at the given step and appends the sample in the middle of
// every peak. The samples go through the detector one by one, so the scan
// needs the same small memory however many samples it has.
template <class Characteristic>
void scan_window(const Characteristic& characteristic, double lo, double hi, double step,
                 double threshold, std::vector<double>& found) {
    // A window that is empty or reversed (omega <= 0, a single index) holds no
    // samples.
    if (std::isfinite(lo) && std::isfinite(hi) && hi <= lo) return;
    const target_size samples = sample_count(hi - lo, step, "the effective-index window");
    PeakDetector detector(threshold);
    PeakRange peak{0, 0};
    for (target_size j = 0; j < samples; ++j) {
        const double beta = lo + step * static_cast<double>(j);
        if (detector.push(characteristic(beta), peak)) {
            const std::uint64_t middle = (peak.start + peak.end) / 2;
            found.push_back(lo + step * static_cast<double>(middle));
        }
    }
}

template <class Characteristic>
std::vector<double> refine(const Characteristic& characteristic, int level_limit, double lo,
                           double hi) {
    std::vector<std::pair<double, double>> windows{{lo, hi}};
    std::vector<double> found;
    for (int level = 2; level < level_limit; ++level) {
        if (windows.empty()) break;
        const double step = level_step(level);
        const double threshold = level_threshold(level);
        found.clear();
        for (const auto& window : windows) {
            scan_window(characteristic, window.first, window.second, step, threshold, found);
        }
        // Each candidate is scanned again one step either side, ten times finer.
        windows.clear();
        for (const double beta : found) windows.emplace_back(beta - step, beta + step);
    }
    return found;
}

}  // namespace

std::vector<double> effective_indices(const MultiLayer& stack, double omega,
                                      Polarization polarization) {
    const std::vector<Layer>& layers = stack.layers;
    if (layers.empty()) throw InternalFailure("Cannot search the modes of a stack without layers");

    // A NaN index after the first one is passed over.
    double lowest = layers[0].n;
    double highest = layers[0].n;
    for (const Layer& layer : layers) {
        if (layer.n < lowest) lowest = layer.n;
        if (layer.n > highest) highest = layer.n;
    }
    const double lo = lowest * omega + 1e-9;
    const double hi = highest * omega - 1e-9;

    std::vector<double> found =
        stack.backend == BackEnd::Scattering
            ? refine(ScatteringCharacteristic{layers, polarization, omega}, stack.level_limit, lo, hi)
            : refine(TransferCharacteristic{layers, polarization, omega}, stack.level_limit, lo, hi);

    for (double& beta : found) beta = beta / omega;
    std::stable_sort(found.begin(), found.end(), [](double a, double b) { return a > b; });
    return found;
}

std::string mode_not_found_message(target_size mode, target_size count) {
    const target_size last = static_cast<target_size>(count - 1u);
    return "Mode " + std::to_string(mode) + " not found. Only " + std::to_string(count) +
           " modes (0->" + std::to_string(last) + ") available.";
}

std::variant<double, ModeNotFound> neff(const MultiLayer& stack, double omega,
                                        Polarization polarization, target_size mode) {
    const std::vector<double> found = effective_indices(stack, omega, polarization);
    if (mode < found.size()) return found[mode];
    return ModeNotFound{mode_not_found_message(mode, static_cast<target_size>(found.size()))};
}

// ---------------------------------------------------------------------------
// Field profiles

namespace {

// amplitude * e, except that an exactly zero amplitude contributes exactly
// zero even where its exponential has overflowed: far out in an evanescent
// outer medium the term that would grow has no amplitude, and 0 * inf must
// not turn the sample into NaN.
inline Complex term(Complex amplitude, Complex e) {
    if (is_zero(amplitude) && !(std::isfinite(e.re) && std::isfinite(e.im))) {
        return Complex{0.0, 0.0};
    }
    return amplitude * e;
}

void require(bool condition, const char* message, std::size_t layer) {
    if (!condition) {
        throw InternalFailure(std::string("Field evaluation of layer ") + std::to_string(layer) +
                              ": " + message);
    }
}

}  // namespace

std::vector<Complex> get_field_componet(const std::vector<Layer>& layers,
                                        const std::vector<AmplitudePair>& amplitudes,
                                        double omega, double beta, const GridData& grid) {
    const std::vector<target_size>& bounds = grid.sample_bounds;
    std::vector<Complex> out;
    out.reserve(grid.x.size());
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        const target_size start = bounds[i];
        const target_size end = bounds[i + 1];
        require(i < grid.boundaries.size(), "the grid has no reference position for it", i);
        require(i < amplitudes.size(), "there is no amplitude pair for it", i);
        require(i < layers.size(), "the stack has no such layer", i);
        require(start <= end, "its sample range is reversed", i);
        require(end <= grid.x.size(), "its sample range ends past the last sample", i);

        const double reference = grid.boundaries[i];
        const Complex kz = normal_wave_number(layers[i].n, omega, beta);
        const Complex a = amplitudes[i].a;
        const Complex b = amplitudes[i].b;
        for (target_size s = start; s < end; ++s) {
            const double xi = grid.x[s] - reference;
            const Complex forward = cexp(kz * Complex{0.0, xi});
            const Complex backward = cexp(kz * Complex{0.0, -xi});
            out.push_back(term(a, forward) + term(b, backward));
        }
    }
    return out;
}

Complex integrate_trapezoid(const std::vector<double>& positions,
                            const std::vector<Complex>& values) {
    if (positions.size() != values.size()) {
        throw InternalFailure("The length of the input vectors must be the same");
    }
    if (values.size() < 2) {
        throw InternalFailure("The trapezoidal rule needs at least two samples, got " +
                              std::to_string(values.size()));
    }
    // A uniform grid: the step is read off the first two positions.
    const double step = positions[1] - positions[0];
    Complex sum{0.0, 0.0};
    for (const Complex& v : values) sum = sum + v;
    const Complex ends = (values.front() + values.back()) * real(0.5);
    return (sum - ends) * real(step);
}

namespace {

// Every sample divided by the same complex number.
void divide_all(std::vector<Complex>& values, Complex divisor) {
    for (Complex& v : values) v = v / divisor;
}

inline Complex conj(Complex z) { return Complex{z.re, -z.im}; }

}  // namespace

std::variant<FieldData, ModeNotFound> field(const MultiLayer& stack, double omega,
                                            Polarization polarization, target_size mode) {
    auto found = neff(stack, omega, polarization, mode);
    if (auto* missing = std::get_if<ModeNotFound>(&found)) return std::move(*missing);
    if (stack.backend == BackEnd::Scattering) throw InternalFailure("Not implemented yet");

    const std::vector<Layer>& layers = stack.layers;
    const double n_eff = std::get<double>(found);
    const double beta = omega * n_eff;
    std::vector<AmplitudePair> amplitudes = get_propagation_coefficients_transfer(
        layers, polarization, omega, beta, real(0.0), real(1.0));
    const GridData grid = get_grid_data(stack);
    if (amplitudes.empty()) throw InternalFailure("The amplitude list of the mode is empty");
    // Only the term that decays away from the stack remains in the last medium.
    amplitudes.back().b = Complex{0.0, 0.0};

    // The two further components of the polarization, from the principal one:
    // TE: Hx = -(beta/omega)*Ey, Hz = (1/(i*omega)) dEy/dx (before the 1/Z0);
    // TM: Ex = (i*beta/kz^2) dEz/dx, Hy = (i*omega*n^2/kz^2) dEz/dx.
    const bool tm = is_tm(polarization);
    const std::size_t count = std::min(layers.size(), amplitudes.size());
    std::vector<AmplitudePair> first(count);
    std::vector<AmplitudePair> second(count);
    const Complex w = real(omega);
    const Complex b_plus = real(beta);
    const Complex b_minus = real(-beta);
    for (std::size_t j = 0; j < count; ++j) {
        const Complex a = amplitudes[j].a;
        const Complex b = amplitudes[j].b;
        const Complex kz = normal_wave_number(layers[j].n, omega, beta);
        if (tm) {
            const Complex n2 = real(layers[j].n) * real(layers[j].n);
            first[j] = AmplitudePair{(b_minus * a) / kz, (b_plus * b) / kz};
            second[j] = AmplitudePair{((real(-omega) * n2) * a) / kz, ((w * n2) * b) / kz};
        } else {
            const Complex minus_kz{-kz.re, -kz.im};
            first[j] = AmplitudePair{(b_minus * a) / w, (b_minus * b) / w};
            second[j] = AmplitudePair{(kz * a) / w, (minus_kz * b) / w};
        }
    }

    const std::vector<AmplitudePair> none(layers.size(), AmplitudePair{{0.0, 0.0}, {0.0, 0.0}});
    const std::vector<Complex> zero = get_field_componet(layers, none, omega, beta, grid);
    std::vector<Complex> principal = get_field_componet(layers, amplitudes, omega, beta, grid);
    std::vector<Complex> derived_first = get_field_componet(layers, first, omega, beta, grid);
    std::vector<Complex> derived_second = get_field_componet(layers, second, omega, beta, grid);
    const Complex impedance = real(Z0);

    FieldData out;
    out.x = grid.x;
    if (tm) {
        divide_all(derived_second, impedance);
        out.Ex = std::move(derived_first);
        out.Ey = zero;
        out.Ez = std::move(principal);
        out.Hx = zero;
        out.Hy = std::move(derived_second);
        out.Hz = zero;
    } else {
        divide_all(derived_first, impedance);
        divide_all(derived_second, impedance);
        out.Ex = zero;
        out.Ey = std::move(principal);
        out.Ez = zero;
        out.Hx = std::move(derived_first);
        out.Hy = zero;
        out.Hz = std::move(derived_second);
    }

    // Power carried along the stack: the integral of Ex*conj(Hy) - Ey*conj(Hx).
    const std::size_t samples =
        std::min({out.Ex.size(), out.Hy.size(), out.Ey.size(), out.Hx.size()});
    std::vector<Complex> flux;
    flux.reserve(samples);
    for (std::size_t i = 0; i < samples; ++i) {
        flux.push_back(out.Ex[i] * conj(out.Hy[i]) - out.Ey[i] * conj(out.Hx[i]));
    }
    const Complex power = integrate_trapezoid(out.x, flux);
    const Complex norm = csqrt(power);
    for (std::vector<Complex>* component : {&out.Ex, &out.Ey, &out.Ez, &out.Hx, &out.Hy, &out.Hz}) {
        divide_all(*component, norm);
    }
    return out;
}

}  // namespace ondulo
