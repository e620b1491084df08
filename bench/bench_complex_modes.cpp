// Cost of every zero of a lossy stack's dispersion function in the default
// region (the count on the region's boundary, then isolation and refinement),
// against one run of the effective-index search on the same stack without its
// loss, in CPU time: the shortest of nine rounds. Prints figures; asserts nothing.
#include <algorithm>
#include <array>
#include <functional>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <vector>

#include "argument_principle.hpp"
#include "complex_modes.hpp"
#include "multilayer.hpp"

namespace {

// The thread's CPU time: on a machine shared with other jobs the wall-clock
// time of a call counts the time the thread waited for a core.
double cpu_microseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return 1e6 * static_cast<double>(now.tv_sec) + 1e-3 * static_cast<double>(now.tv_nsec);
}

// The stack of bench_guided_modes: outer index 1.45, inner layers alternating
// 3.4 and 1.6, thickness 0.05 + 0.01*(i % 7); the inner layers absorb with
// n'' = 0.001.
std::vector<ondulo::ComplexLayer> make_stack(int count) {
    std::vector<ondulo::ComplexLayer> layers;
    for (int i = 0; i < count; ++i) {
        const bool outer = i == 0 || i == count - 1;
        const double n = outer ? 1.45 : (i % 2 ? 3.4 : 1.6);
        layers.push_back({{n, outer ? 0.0 : 0.001}, 0.05 + 0.01 * (i % 7)});
    }
    return layers;
}

volatile double sink;

// The shortest CPU time of `rounds` calls of each piece of work, the pieces
// taken in turn within each round, so that every piece meets the same load
// (caches and clock frequency shared with other jobs).
template <std::size_t N>
std::array<double, N> shortest_microseconds(int rounds, const std::array<std::function<double()>, N>& work) {
    std::array<double, N> best;
    best.fill(INFINITY);
    for (int round = 0; round < rounds; ++round)
        for (std::size_t i = 0; i < N; ++i) {
            const double start = cpu_microseconds();
            sink = work[i]();
            best[i] = std::min(best[i], cpu_microseconds() - start);
        }
    return best;
}

}  // namespace

int main() {
    const double omega = 2.0 * M_PI / 1.55;
    std::printf("%-8s %4s %6s %6s %10s %10s %11s %10s %10s %10s %10s %10s %8s %8s\n", "layers", "pol", "zeros",
                "guided", "count evs", "all evs", "g.count evs", "guided evs", "count us", "all us", "guided us",
                "search us", "ratio", "guided r");
    for (int count : {10, 40, 70}) {
        const auto layers = make_stack(count);
        ondulo::MultiLayer lossless;
        for (const auto& layer : layers) lossless.layers.push_back({layer.n.re, layer.d});
        for (const auto polarization : {ondulo::Polarization::TE, ondulo::Polarization::TM}) {
            const ondulo::ComplexDispersion dispersion(layers, omega, polarization);
            const ondulo::Region region = ondulo::default_region(dispersion);
            const auto modes = ondulo::complex_modes(layers, omega, polarization, region);
            std::size_t guided = 0;
            for (const auto& root : modes.roots) guided += root.kind == ondulo::RootKind::guided;
            ondulo::ComplexSearchOptions guided_only;
            guided_only.guided_only = true;
            const ondulo::Region guided_region = ondulo::default_region(dispersion, true);
            const auto guided_modes =
                ondulo::complex_modes(layers, omega, polarization, guided_region, {}, guided_only);
            const auto times = shortest_microseconds<4>(9, {
                [&] {
                    ondulo::Interruption none;
                    return static_cast<double>(ondulo::count_zeros(dispersion, region, none).zeros);
                },
                [&] { return ondulo::complex_modes(layers, omega, polarization, region).roots.front().neff.re; },
                [&] {
                    return ondulo::complex_modes(layers, omega, polarization, guided_region, {}, guided_only)
                        .roots.front().neff.re;
                },
                [&] { return ondulo::effective_indices(lossless, omega, polarization).front(); },
            });
            const double count_us = times[0];
            const double all_us = times[1];
            const double guided_us = times[2];
            const double search_us = times[3];
            std::printf("%-8d %4s %6lld %6zu %10llu %10llu %11llu %10llu %10.0f %10.0f %10.0f %10.0f %8.1f %8.1f\n",
                        count, polarization == ondulo::Polarization::TE ? "TE" : "TM",
                        static_cast<long long>(modes.zeros_in_region), guided,
                        static_cast<unsigned long long>(modes.count_evaluations),
                        static_cast<unsigned long long>(modes.evaluations),
                        static_cast<unsigned long long>(guided_modes.count_evaluations),
                        static_cast<unsigned long long>(guided_modes.evaluations), count_us, all_us,
                        guided_us, search_us, all_us / search_us, guided_us / search_us);
        }
    }
    return 0;
}
