#include "search.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "characteristic.hpp"
#include "errors.hpp"
#include "multilayer.hpp"
#include "peaks.hpp"
#include "scattering_matrix.hpp"
#include "transfer_matrix.hpp"

namespace ondulo {

namespace {

// The first level scans the whole range; each later level rescans the
// windows around the peaks of the level before.
constexpr int first_level = 2;

// Level k steps by 10^-k: 1 over this base multiplied by itself k times.
constexpr double step_base = 10.0;

// The lowest characteristic value a peak may have, by level: the threshold
// of the first band whose `below` the level is under, else `last_threshold`.
struct ThresholdBand {
    int below;
    double threshold;
};
constexpr ThresholdBand threshold_bands[] = {{3, -2.0}, {6, 0.0}, {9, 3.0}, {12, 6.0}};
constexpr double last_threshold = 9.0;

// The search range stops this far inside the light lines of the lowest and
// the highest index.
constexpr double range_margin = 1e-9;

// A candidate is scanned again over this many steps of its level either side.
constexpr double window_steps = 1.0;

double level_step(int level) {
    double power = 1.0;
    for (int i = 0; i < level; ++i) power *= step_base;
    return 1.0 / power;
}

double level_threshold(int level) {
    for (const ThresholdBand& band : threshold_bands) {
        if (level < band.below) return band.threshold;
    }
    return last_threshold;
}

// log10 |S12*S21 - S22*S11| of the stack's scattering coefficients.
double scattering_characteristic(const SMatrix& s) {
    const Complex f = s.S12 * s.S21 - s.S22 * s.S11;
    return std::log10(std::hypot(f.re, f.im));
}

// The characteristic function of a stack, evaluated for a block of at most
// characteristic_block samples at a time, and what one sample of it costs in
// units of work: one per layer.
template <class Function>
struct Characteristic {
    Function evaluate;  // (const double* betas, std::size_t count, double* values)
    std::uint64_t cost;
};

// Below this propagation constant, 2^23, adjacent doubles lie at most 2^-30
// apart, closer than the finest step of 10^-9: every sample of every level is
// a distinct value. From it on the finest steps fall below the spacing of
// doubles, the grid repeats values, and rounding noise at the scale of one
// double splits the peak of one mode into several.
constexpr double distinct_samples_below = 8388608.0;

// Whether the window [lo, ...) at `step` lies where the grid repeats values:
// at or above distinct_samples_below, with a step below the spacing of
// doubles at lo. Such a window was opened around one peak of the level
// before, and what it holds finer than a double is noise: it keeps only its
// highest peak.
bool repeats_samples(double lo, double step) {
    if (!(lo >= distinct_samples_below) || !std::isfinite(lo)) return false;
    return std::nextafter(lo, std::numeric_limits<double>::infinity()) - lo > step;
}

// Scans [lo, hi) at the given step and appends the sample in the middle of
// every peak, or of the highest peak only (the first of equal ones) when
// `highest_only`. The samples go through the detector block by block, so the
// scan needs the same small memory however many samples it has.
template <class Function>
void scan_window(const Characteristic<Function>& characteristic, double lo, double hi,
                 double step, double threshold, bool highest_only, std::vector<double>& found,
                 Interruption& interruption) {
    // A window that is empty or reversed (omega <= 0, a single index) holds no
    // samples.
    if (std::isfinite(lo) && std::isfinite(hi) && hi <= lo) return;
    const target_size samples = sample_count(hi - lo, step, "the effective-index window");
    PeakDetector detector(threshold);
    PeakRange peak{0, 0};
    double betas[characteristic_block];
    double values[characteristic_block];
    // The value before the current sample: a peak's height when the current
    // sample closes it.
    double previous = 0.0;
    bool have_highest = false;
    double highest = 0.0;
    double highest_beta = 0.0;
    for (target_size first = 0; first < samples;) {
        const auto count =
            static_cast<std::size_t>(std::min<target_size>(characteristic_block, samples - first));
        for (std::size_t b = 0; b < count; ++b) {
            betas[b] = lo + step * static_cast<double>(first + static_cast<target_size>(b));
        }
        characteristic.evaluate(betas, count, values);
        for (std::size_t b = 0; b < count; ++b) {
            if (detector.push(values[b], peak)) {
                const std::uint64_t middle = (peak.start + peak.end) / 2;
                const double beta = lo + step * static_cast<double>(middle);
                if (!highest_only) {
                    found.push_back(beta);
                } else if (!have_highest || previous > highest) {
                    have_highest = true;
                    highest = previous;
                    highest_beta = beta;
                }
            }
            previous = values[b];
            interruption.advance(characteristic.cost);
        }
        first += static_cast<target_size>(count);
    }
    if (have_highest) found.push_back(highest_beta);
}

template <class Function>
std::vector<double> refine(const Characteristic<Function>& characteristic, int level_limit,
                           double lo, double hi, Interruption& interruption) {
    std::vector<std::pair<double, double>> windows{{lo, hi}};
    std::vector<double> found;
    for (int level = first_level; level < level_limit; ++level) {
        if (windows.empty()) break;
        const double step = level_step(level);
        const double threshold = level_threshold(level);
        found.clear();
        for (const auto& window : windows) {
            scan_window(characteristic, window.first, window.second, step, threshold,
                        repeats_samples(window.first, step), found, interruption);
        }
        windows.clear();
        const double half_width = window_steps * step;
        for (const double beta : found) windows.emplace_back(beta - half_width, beta + half_width);
    }
    return found;
}

}  // namespace

namespace {

// The window of the first level: from the lowest to the highest light line of
// the stack, each moved inwards by the margin. A NaN index after the first
// one is passed over.
std::pair<double, double> search_range(const std::vector<Layer>& layers, double omega) {
    if (layers.empty()) throw InternalFailure("Cannot search the modes of a stack without layers");
    double lowest = layers[0].n;
    double highest = layers[0].n;
    for (const Layer& layer : layers) {
        if (layer.n < lowest) lowest = layer.n;
        if (layer.n > highest) highest = layer.n;
    }
    return {lowest * omega + range_margin, highest * omega - range_margin};
}

}  // namespace

std::vector<double> effective_indices(const MultiLayer& stack, double omega,
                                      Polarization polarization, Interruption interruption) {
    const std::vector<Layer>& layers = stack.layers;
    const auto [lo, hi] = search_range(layers, omega);

    const std::uint64_t cost = layers.size();
    TransferCharacteristic prepared(layers, polarization, omega);
    const auto transfer = [&](const double* betas, std::size_t count, double* values) {
        prepared.evaluate(betas, count, values);
    };
    const auto scattering = [&](const double* betas, std::size_t count, double* values) {
        for (std::size_t b = 0; b < count; ++b) {
            values[b] = scattering_characteristic(
                calculate_s_matrix(layers, polarization, omega, betas[b]));
        }
    };
    std::vector<double> found =
        stack.backend == BackEnd::Scattering
            ? refine(Characteristic<decltype(scattering)>{scattering, cost}, stack.level_limit,
                     lo, hi, interruption)
            : refine(Characteristic<decltype(transfer)>{transfer, cost}, stack.level_limit, lo,
                     hi, interruption);

    for (double& beta : found) beta = beta / omega;
    std::stable_sort(found.begin(), found.end(), [](double a, double b) { return a > b; });
    return found;
}

std::uint64_t search_sample_count(const MultiLayer& stack, double omega,
                                  Polarization polarization) {
    const std::vector<Layer>& layers = stack.layers;
    const auto [lo, hi] = search_range(layers, omega);
    std::uint64_t count = 0;
    TransferCharacteristic prepared(layers, polarization, omega);
    const auto counted = [&](const double* betas, std::size_t samples, double* values) {
        count += samples;
        prepared.evaluate(betas, samples, values);
    };
    Interruption none;
    refine(Characteristic<decltype(counted)>{counted, 0}, stack.level_limit, lo, hi, none);
    return count;
}

std::string mode_not_found_message(target_size mode, target_size count) {
    const target_size last = static_cast<target_size>(count - 1u);
    return "Mode " + std::to_string(mode) + " not found. Only " + std::to_string(count) +
           " modes (0->" + std::to_string(last) + ") available.";
}

std::variant<double, ModeNotFound> neff(const MultiLayer& stack, double omega,
                                        Polarization polarization, target_size mode,
                                        Interruption interruption) {
    const std::vector<double> found = effective_indices(stack, omega, polarization, interruption);
    if (mode < found.size()) return found[mode];
    return ModeNotFound{mode_not_found_message(mode, static_cast<target_size>(found.size()))};
}

}  // namespace ondulo
