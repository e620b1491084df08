// Costs of the core against the work no evaluation can avoid, on stacks given
// on the command line:
//
//   bench_core --omega=W --stack=NAME:n,d/n,d/... [--stack=...] [benchmark flags]
//
// For every stack, with "units" the count each figure is divided by:
//   floor/NAME      one square root per layer and one sine-cosine or
//                   exponential per inner layer, at the samples of the first
//                   search level; units = samples x layers
//   distinct_floor/NAME  the same per distinct layer: one square root per
//                   distinct index and one sine-cosine or exponential per
//                   distinct inner (n, d), equal meaning equal bits; units as
//                   floor
//   search/NAME     a whole TE search; units = evaluated samples x layers
//   t_matrix/NAME   calculate_t_matrix at the first-level samples; units as floor
//   s_matrix/NAME   calculate_s_matrix at the same samples
//   field_floor/NAME  one sine-cosine or exponential per grid sample, at the
//                   TE mode 0; units = grid samples
//   field/NAME      the whole TE field of mode 0 (its search included); units
//                   = grid samples
// Prints figures (Google Benchmark's console or JSON output); asserts nothing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "multilayer.hpp"
#include "scattering_matrix.hpp"
#include "transfer_matrix.hpp"

namespace {

using ondulo::Layer;
using ondulo::MultiLayer;
using ondulo::Polarization;

struct NamedStack {
    std::string name;
    MultiLayer stack;
};

// "NAME:n,d/n,d/..."
NamedStack parse_stack(const std::string& text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) throw std::invalid_argument("stack without a name: " + text);
    NamedStack out{text.substr(0, colon), MultiLayer{}};
    std::size_t at = colon + 1;
    while (at < text.size()) {
        std::size_t end = text.find('/', at);
        if (end == std::string::npos) end = text.size();
        const std::string pair = text.substr(at, end - at);
        const std::size_t comma = pair.find(',');
        if (comma == std::string::npos) throw std::invalid_argument("layer without thickness: " + pair);
        out.stack.layers.push_back(Layer{std::stod(pair.substr(0, comma)), std::stod(pair.substr(comma + 1))});
        at = end + 1;
    }
    return out;
}

// The samples of the first search level: from the lowest light line to the
// highest, 0.01 apart.
std::vector<double> first_level_samples(const std::vector<Layer>& layers, double omega) {
    double lowest = layers[0].n;
    double highest = layers[0].n;
    for (const Layer& layer : layers) {
        lowest = std::fmin(lowest, layer.n);
        highest = std::fmax(highest, layer.n);
    }
    std::vector<double> betas;
    for (double beta = lowest * omega + 1e-9; beta < highest * omega - 1e-9; beta += 0.01) {
        betas.push_back(beta);
    }
    return betas;
}

// What any evaluation at one beta has to compute: the normal wave number of
// every layer, and the phase or the decay through every inner layer.
double floor_work(const std::vector<Layer>& layers, double omega, double beta) {
    double total = 0.0;
    for (std::size_t j = 0; j < layers.size(); ++j) {
        const double k = layers[j].n * omega;
        const double radicand = k * k - beta * beta;
        const double kz = std::sqrt(std::fabs(radicand));
        if (j == 0 || j + 1 == layers.size()) {
            total += kz;
        } else if (radicand >= 0.0) {
            double s;
            double c;
            ::sincos(kz * layers[j].d, &s, &c);
            total += s + c;
        } else {
            total += std::exp(-kz * layers[j].d);
        }
    }
    return total;
}

// The distinct indices of a stack and its distinct inner layers, each of the
// latter with the number of its index; equal means equal bits.
struct DistinctLayers {
    std::vector<double> indices;
    std::vector<std::pair<std::size_t, double>> inner;  // (index number, thickness)
};

std::uint64_t bits(double x) {
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

DistinctLayers distinct_layers(const std::vector<Layer>& layers) {
    DistinctLayers distinct;
    std::map<std::uint64_t, std::size_t> index_number;
    std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
    for (std::size_t j = 0; j < layers.size(); ++j) {
        const auto found = index_number.emplace(bits(layers[j].n), distinct.indices.size());
        if (found.second) distinct.indices.push_back(layers[j].n);
        const bool inner = j > 0 && j + 1 < layers.size();
        if (inner && seen.insert({bits(layers[j].n), bits(layers[j].d)}).second) {
            distinct.inner.emplace_back(found.first->second, layers[j].d);
        }
    }
    return distinct;
}

// What an evaluation that computes each distinct layer once has to compute
// at one beta: the normal wave number of every distinct index, and the phase
// or the decay through every distinct inner layer.
double distinct_floor_work(const DistinctLayers& distinct, double omega, double beta,
                           std::vector<double>& radicands, std::vector<double>& roots) {
    double total = 0.0;
    for (std::size_t i = 0; i < distinct.indices.size(); ++i) {
        const double k = distinct.indices[i] * omega;
        radicands[i] = k * k - beta * beta;
        roots[i] = std::sqrt(std::fabs(radicands[i]));
        total += roots[i];
    }
    for (const auto& [index, d] : distinct.inner) {
        if (radicands[index] >= 0.0) {
            double s;
            double c;
            ::sincos(roots[index] * d, &s, &c);
            total += s + c;
        } else {
            total += std::exp(-roots[index] * d);
        }
    }
    return total;
}

// What any field evaluation has to compute per grid sample: the phase or the
// decay of its layer's wave at its position.
double field_floor_work(const MultiLayer& stack, const ondulo::GridData& grid, double omega,
                        double beta) {
    double total = 0.0;
    for (std::size_t i = 0; i + 1 < grid.sample_bounds.size(); ++i) {
        const double k = stack.layers[i].n * omega;
        const double radicand = k * k - beta * beta;
        const double kz = std::sqrt(std::fabs(radicand));
        const double reference = grid.boundaries[i];
        for (auto s = grid.sample_bounds[i]; s < grid.sample_bounds[i + 1]; ++s) {
            const double xi = grid.x[s] - reference;
            if (radicand >= 0.0) {
                double sine;
                double cosine;
                ::sincos(kz * xi, &sine, &cosine);
                total += sine + cosine;
            } else {
                total += std::exp(-kz * xi);
            }
        }
    }
    return total;
}

void set_units(benchmark::State& state, double units) {
    state.counters["units"] = units;
    state.counters["ns_per_unit"] =
        benchmark::Counter(units, benchmark::Counter::kIsIterationInvariantRate |
                                      benchmark::Counter::kInvert);
}

void register_stack(const NamedStack& named, double omega) {
    const MultiLayer stack = named.stack;
    const auto layers = static_cast<double>(stack.layers.size());
    const std::vector<double> betas = first_level_samples(stack.layers, omega);
    const auto samples = static_cast<double>(betas.size());

    benchmark::RegisterBenchmark(("floor/" + named.name).c_str(), [=](benchmark::State& state) {
        for (auto _ : state) {
            for (const double beta : betas) {
                benchmark::DoNotOptimize(floor_work(stack.layers, omega, beta));
            }
        }
        set_units(state, samples * layers);
    });
    const DistinctLayers distinct = distinct_layers(stack.layers);
    benchmark::RegisterBenchmark(("distinct_floor/" + named.name).c_str(),
                                 [=](benchmark::State& state) {
                                     std::vector<double> radicands(distinct.indices.size());
                                     std::vector<double> roots(distinct.indices.size());
                                     for (auto _ : state) {
                                         for (const double beta : betas) {
                                             benchmark::DoNotOptimize(distinct_floor_work(
                                                 distinct, omega, beta, radicands, roots));
                                         }
                                     }
                                     state.counters["distinct_indices"] =
                                         static_cast<double>(distinct.indices.size());
                                     state.counters["distinct_inner"] =
                                         static_cast<double>(distinct.inner.size());
                                     set_units(state, samples * layers);
                                 });
    benchmark::RegisterBenchmark(("t_matrix/" + named.name).c_str(), [=](benchmark::State& state) {
        for (auto _ : state) {
            for (const double beta : betas) {
                benchmark::DoNotOptimize(
                    ondulo::calculate_t_matrix(stack.layers, Polarization::TE, omega, beta));
            }
        }
        set_units(state, samples * layers);
    });
    benchmark::RegisterBenchmark(("s_matrix/" + named.name).c_str(), [=](benchmark::State& state) {
        for (auto _ : state) {
            for (const double beta : betas) {
                benchmark::DoNotOptimize(
                    ondulo::calculate_s_matrix(stack.layers, Polarization::TE, omega, beta));
            }
        }
        set_units(state, samples * layers);
    });
    benchmark::RegisterBenchmark(("search/" + named.name).c_str(), [=](benchmark::State& state) {
        const auto evaluated =
            static_cast<double>(ondulo::search_sample_count(stack, omega, Polarization::TE));
        for (auto _ : state) {
            benchmark::DoNotOptimize(ondulo::effective_indices(stack, omega, Polarization::TE));
        }
        state.counters["samples"] = evaluated;
        set_units(state, evaluated * layers);
    });

    const auto mode = ondulo::neff(stack, omega, Polarization::TE, 0);
    if (!std::holds_alternative<double>(mode)) return;
    const double beta = omega * std::get<double>(mode);
    const ondulo::GridData grid = ondulo::get_grid_data(stack);
    const auto grid_samples = static_cast<double>(grid.x.size());
    benchmark::RegisterBenchmark(("field_floor/" + named.name).c_str(),
                                 [=](benchmark::State& state) {
                                     for (auto _ : state) {
                                         benchmark::DoNotOptimize(
                                             field_floor_work(stack, grid, omega, beta));
                                     }
                                     set_units(state, grid_samples);
                                 });
    benchmark::RegisterBenchmark(("field/" + named.name).c_str(), [=](benchmark::State& state) {
        for (auto _ : state) {
            benchmark::DoNotOptimize(ondulo::field(stack, omega, Polarization::TE, 0));
        }
        set_units(state, grid_samples);
    });
}

}  // namespace

int main(int argc, char** argv) {
    double omega = 2.0 * M_PI / 1.55;
    std::vector<NamedStack> stacks;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("--omega=", 0) == 0) {
            omega = std::stod(argument.substr(8));
        } else if (argument.rfind("--stack=", 0) == 0) {
            stacks.push_back(parse_stack(argument.substr(8)));
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (stacks.empty()) {
        // A silicon slab and a 40-layer Bragg stack when no stack is given.
        stacks.push_back(parse_stack("slab:1.444,1/3.476,0.22/1.0,1"));
        std::string bragg = "bragg40:1.444,1";
        for (int i = 0; i < 38; ++i) bragg += i % 2 ? "/1.444,0.268" : "/3.476,0.1115";
        stacks.push_back(parse_stack(bragg + "/1.444,1"));
    }
    for (const NamedStack& stack : stacks) register_stack(stack, omega);
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
