#include "grid.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>

#include "errors.hpp"
#include "multilayer.hpp"

namespace ondulo {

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

namespace {

// Samples from `start`, `step` apart.
std::vector<double> sample_positions(double start, double step, target_size samples,
                                     Interruption& interruption) {
    std::vector<double> x;
    x.reserve(samples);
    for (target_size i = 0; i < samples; ++i) {
        x.push_back(start + step * static_cast<double>(i));
        interruption.advance(1);
    }
    return x;
}

// Layer k (k >= 1) is measured from its interface with layer k-1; the last
// entry is the far edge of the last layer. Entry 0 is still the outer edge
// of the first layer here.
std::vector<double> interface_positions(const std::vector<Layer>& layers) {
    const std::size_t count = layers.size();
    const double d0 = layers[0].d;
    std::vector<double> boundaries(count + 1);
    double edge = 0.0;
    boundaries[0] = edge - d0;
    for (std::size_t k = 1; k <= count; ++k) {
        edge = edge + layers[k - 1].d;
        boundaries[k] = edge - d0;
    }
    return boundaries;
}

// A sample on an interface belongs to the far layer, and a sample passes at
// most one interface, so a layer thinner than the step still gets the sample
// that first reaches it. Only the inner interfaces are passed: a sample that
// rounding puts on or past the far edge stays in the last layer, and
// interfaces that no sample reaches leave empty layers at the end, so that
// every sample has a layer and there are always count + 1 bounds from 0 to
// the sample count.
std::vector<target_size> layer_sample_bounds(const std::vector<double>& x,
                                             const std::vector<double>& boundaries) {
    const std::size_t count = boundaries.size() - 1;
    const auto samples = static_cast<target_size>(x.size());
    std::vector<target_size> bounds;
    bounds.reserve(count + 1);
    bounds.push_back(0);
    std::size_t next = 1;
    for (target_size j = 0; j < samples; ++j) {
        if (next < count && x[j] >= boundaries[next]) {
            bounds.push_back(j);
            ++next;
        }
    }
    while (bounds.size() < count + 1) bounds.push_back(samples);
    return bounds;
}

}  // namespace

target_size grid_sample_count(const MultiLayer& stack) {
    const std::vector<Layer>& layers = stack.layers;
    if (layers.empty()) throw InternalFailure("Cannot build the sampling grid of a stack without layers");

    const double d0 = layers[0].d;
    double total = 0.0;
    for (const Layer& layer : layers) total = total + layer.d;
    const double stop = total - d0;
    return sample_count(stop + d0, stack.plot_step, "the stack");
}

GridData get_grid_data(const MultiLayer& stack, Interruption interruption) {
    const std::vector<Layer>& layers = stack.layers;
    const target_size samples = grid_sample_count(stack);

    GridData grid;
    grid.x = sample_positions(-layers[0].d, stack.plot_step, samples, interruption);
    grid.boundaries = interface_positions(layers);
    grid.sample_bounds = layer_sample_bounds(grid.x, grid.boundaries);
    // Layer 0 is measured from its interface with layer 1, the origin.
    grid.boundaries[0] = 0.0;
    return grid;
}

IndexData index_profile(const MultiLayer& stack, Interruption interruption) {
    GridData grid = get_grid_data(stack, interruption);
    const std::vector<Layer>& layers = stack.layers;
    std::vector<double> n(grid.x.size(), layers[0].n);
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const auto first = static_cast<std::ptrdiff_t>(grid.sample_bounds[i]);
        const auto last = static_cast<std::ptrdiff_t>(grid.sample_bounds[i + 1]);
        std::fill(n.begin() + first, n.begin() + last, layers[i].n);
    }
    return IndexData{std::move(grid.x), std::move(n)};
}

}  // namespace ondulo
