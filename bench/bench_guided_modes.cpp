// Cost of every guided mode, found by counting field zeros, against one run of
// the effective-index search on the same stack. Prints figures; asserts nothing.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "guided_modes.hpp"
#include "mode_count.hpp"
#include "multilayer.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// The stack of bench_t_matrix: outer index 1.45, inner layers alternating 3.4
// and 1.6, thickness 0.05 + 0.01*(i % 7).
std::vector<ondulo::Layer> make_stack(int count) {
    std::vector<ondulo::Layer> layers;
    for (int i = 0; i < count; ++i) {
        const double n = (i == 0 || i == count - 1) ? 1.45 : (i % 2 ? 3.4 : 1.6);
        layers.push_back({n, 0.05 + 0.01 * (i % 7)});
    }
    return layers;
}

// The Bragg mirror and the cavity between two mirrors of 30 pairs of
// bench_python.py, and a stack of 40 layers that repeats no index and no
// thickness.
std::vector<ondulo::Layer> bragg(int pairs) {
    std::vector<ondulo::Layer> layers{{1.444, 1.0}};
    for (int i = 0; i < 2 * pairs; ++i) {
        layers.push_back(i % 2 ? ondulo::Layer{1.444, 0.268} : ondulo::Layer{3.476, 0.1115});
    }
    layers.push_back({1.444, 1.0});
    return layers;
}

std::vector<ondulo::Layer> dbr_cavity(int pairs) {
    std::vector<ondulo::Layer> mirror;
    for (int i = 0; i < pairs; ++i) {
        mirror.push_back({3.476, 0.1115});
        mirror.push_back({1.444, 0.268});
    }
    std::vector<ondulo::Layer> layers{{1.444, 1.0}};
    layers.insert(layers.end(), mirror.begin(), mirror.end());
    layers.push_back({3.476, 0.223});
    layers.insert(layers.end(), mirror.rbegin(), mirror.rend());
    layers.push_back({1.444, 1.0});
    return layers;
}

std::vector<ondulo::Layer> unrepeated(int count) {
    std::vector<ondulo::Layer> layers{{1.444, 1.0}};
    for (int i = 1; i + 1 < count; ++i) {
        // Distinct for every i: index and thickness both grow with i.
        layers.push_back({1.5 + 1.9 * i / count, 0.05 + 0.25 * i / count});
    }
    layers.push_back({1.444, 1.0});
    return layers;
}

volatile double sink;

// Median wall time in microseconds of `rounds` calls, each timed alone.
template <class Work>
double median_microseconds(int rounds, Work&& work) {
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        const auto start = Clock::now();
        sink = work();
        const std::chrono::duration<double, std::micro> elapsed = Clock::now() - start;
        times.push_back(elapsed.count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main() {
    const double omega = 2.0 * M_PI / 1.55;
    std::printf("%-16s %6s %4s %6s %6s %12s %12s %12s %8s\n", "stack", "layers", "pol", "modes",
                "found", "count us", "all modes us", "search us", "ratio");
    const std::pair<const char*, std::vector<ondulo::Layer>> stacks[] = {
        {"layered 10", make_stack(10)}, {"layered 40", make_stack(40)},
        {"layered 70", make_stack(70)}, {"bragg 40", bragg(19)},
        {"dbr 2x30 cavity", dbr_cavity(30)}, {"unrepeated 40", unrepeated(40)},
    };
    for (const auto& [name, layers] : stacks) {
        ondulo::MultiLayer stack;
        stack.layers = layers;
        const auto count = stack.layers.size();
        for (const auto polarization : {ondulo::Polarization::TE, ondulo::Polarization::TM}) {
            const auto modes = ondulo::guided_modes(stack.layers, omega, polarization);
            const auto found = ondulo::effective_indices(stack, omega, polarization);
            const ondulo::ModeCounter counter(stack.layers, omega, polarization);
            const double middle = 0.5 * (counter.light_line() + counter.ceiling());
            const int evaluations = 20000;
            const double count_us = median_microseconds(5, [&] {
                                        double total = 0.0;
                                        for (int j = 0; j < evaluations; ++j) {
                                            total += counter.count(middle + 1e-6 * j);
                                        }
                                        return total;
                                    }) /
                                    evaluations;
            const double all_us = median_microseconds(21, [&] {
                return ondulo::guided_modes(stack.layers, omega, polarization).front().beta;
            });
            const double search_us = median_microseconds(5, [&] {
                return ondulo::effective_indices(stack, omega, polarization).front();
            });
            std::printf("%-16s %6zu %4s %6zu %6zu %12.3f %12.1f %12.1f %8.3f\n", name, count,
                        polarization == ondulo::Polarization::TE ? "TE" : "TM", modes.size(),
                        found.size(), count_us, all_us, search_us, all_us / search_us);
        }
    }
    std::printf("ratio: every guided mode over one effective-index search (target: at most 1)\n");
    return 0;
}
