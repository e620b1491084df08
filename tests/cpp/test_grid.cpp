// Sampling grid of a stack and its refractive-index profile.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "errors.hpp"
#include "helpers.hpp"
#include "multilayer.hpp"

namespace {

using ondulo::GridData;
using ondulo::Layer;
using ondulo::MultiLayer;
using ondulo::target_size;

// Layers of the given thicknesses, with indices 1.5, 1.75, 2, ...
MultiLayer graded_stack(const std::vector<double>& thicknesses, double step) {
    std::vector<Layer> layers;
    double n = 1.5;
    for (const double d : thicknesses) {
        layers.push_back(Layer{n, d});
        // Every layer gets its own index, so a sample assigned to the wrong layer shows up in the
        // profile. Steps of 0.25 are exact in binary, which allows comparison without tolerance.
        n += 0.25;
    }
    return testing_support::stack_of(std::move(layers), step);
}

// Whatever the stack, the grid is complete: the samples step evenly from the
// outer edge of the first layer, there is one reference position per layer
// plus the far edge, and the samples are split into one range per layer.
void expect_complete(const MultiLayer& stack, const GridData& grid) {
    const std::size_t count = stack.layers.size();
    // Reads the first layer, so the stack must not be empty.
    const double d0 = stack.layers[0].d;
    for (std::size_t i = 0; i < grid.x.size(); ++i) {
        // The exact comparison requires each position to be computed from its number. Adding up
        // the step sample by sample would gather rounding errors and fail.
        ASSERT_EQ(grid.x[i], -d0 + stack.plot_step * static_cast<double>(i)) << "sample " << i;
    }
    ASSERT_EQ(grid.boundaries.size(), count + 1);
    // The first layer has no inner interface on its left and is measured from the one on its
    // right, so its reference is 0, the same as that of the second layer.
    EXPECT_EQ(grid.boundaries[0], 0.0);
    ASSERT_EQ(grid.sample_bounds.size(), count + 1);
    EXPECT_EQ(grid.sample_bounds.front(), 0u);
    EXPECT_EQ(grid.sample_bounds.back(), grid.x.size());
    for (std::size_t i = 0; i < count; ++i) {
        // Equality is allowed: a layer that no sample falls in has an empty range.
        EXPECT_LE(grid.sample_bounds[i], grid.sample_bounds[i + 1]) << "layer " << i;
    }
}

struct GridCase {
    // Also serves as the test's name, so it may contain only letters, digits and underscores and
    // must be unique.
    const char* name;
    std::vector<double> thicknesses;
    double step;
    // The extent divided by the step, rounded up: 1.0 / 0.3 = 3.33 gives 4 samples.
    std::size_t samples;
    // One entry more than there are layers; layer i owns the samples from entry i up to, but not
    // including, entry i + 1.
    std::vector<target_size> sample_bounds;
};

void PrintTo(const GridCase& c, std::ostream* out) { *out << c.name; }

class Grid : public ::testing::TestWithParam<GridCase> {};

// Checks the split against the numbers in the table, then the reference positions and the index
// profile built on the same grid.
TEST_P(Grid, SplitsTheSamplesIntoLayers) {
    const GridCase& c = GetParam();
    const MultiLayer stack = graded_stack(c.thicknesses, c.step);
    const GridData grid = ondulo::get_grid_data(stack);
    EXPECT_EQ(grid.x.size(), c.samples);
    EXPECT_EQ(grid.sample_bounds, c.sample_bounds);
    expect_complete(stack, grid);

    // Inner reference positions are the interfaces; the last is the far edge.
    double edge = 0.0;
    for (std::size_t k = 1; k < grid.boundaries.size(); ++k) {
        // For thicknesses 1, 0.5 and 1 the running sum is 1, 1.5 and 2.5; less the first thickness
        // this gives 0, 0.5 and 1.5. The sums may round differently from the library's, hence the
        // tolerance.
        edge += c.thicknesses[k - 1];
        EXPECT_NEAR(grid.boundaries[k], edge - c.thicknesses[0], 1e-12) << "boundary " << k;
    }

    // The index profile carries each layer's index over its samples.
    const ondulo::IndexData profile = ondulo::index_profile(stack);
    EXPECT_EQ(profile.x, grid.x);
    ASSERT_EQ(profile.n.size(), grid.x.size());
    for (std::size_t i = 0; i < stack.layers.size(); ++i) {
        // The ranges come from the table and not from the grid, so the profile is tested
        // independently of the bounds computed above.
        for (target_size s = c.sample_bounds[i]; s < c.sample_bounds[i + 1]; ++s) {
            EXPECT_EQ(profile.n[s], stack.layers[i].n) << "sample " << s;
        }
    }
}

// A sample opens at most one new layer. With thicknesses 0.5, 0 and 0.5 two interfaces lie at x =
// 0: sample 5 goes to the layer of zero thickness and the next layer starts at sample 6.
// Interfaces still open when the samples run out get the sample count as their bound. A step of -2
// gives 1.5 / -2 = -0.75, which rounds up to 0 samples, and an infinite step gives 0 as well.
INSTANTIATE_TEST_SUITE_P(
    Stacks, Grid,
    ::testing::Values(
        GridCase{"three_layers", {1.0, 0.5, 1.0}, 0.25, 10, {0, 4, 6, 10}},
        GridCase{"default_step", {1.0, 0.5, 1.0}, 0.001, 2500, {0, 1000, 1500, 2500}},
        GridCase{"one_layer", {1.0}, 0.3, 4, {0, 4}},
        GridCase{"zero_thickness_layer_gets_the_interface_sample", {0.5, 0.0, 0.5}, 0.1, 10,
                 {0, 5, 6, 10}},
        GridCase{"thin_layer_delays_the_next_interface", {0.3, 0.05, 0.3}, 0.1, 7, {0, 3, 4, 7}},
        GridCase{"layer_thinner_than_the_step", {0.05}, 0.1, 1, {0, 1}},
        // Rounding puts the last sample on the far edge; it stays in the last layer.
        GridCase{"sample_on_the_far_edge", {1.0, 0.11}, 0.01, 112, {0, 100, 112}},
        // One sample, before an interface that no sample reaches.
        GridCase{"interface_never_reached", {0.02, 0.03}, 0.05, 1, {0, 1, 1}},
        GridCase{"several_interfaces_never_reached", {0.02, 0.03, 0.01, 0.0}, 0.1, 1,
                 {0, 1, 1, 1, 1}},
        GridCase{"negative_step_beyond_the_extent", {1.0, 0.5}, -2.0, 0, {0, 0, 0}},
        GridCase{"infinite_step", {1.0, 0.5}, std::numeric_limits<double>::infinity(), 0,
                 {0, 0, 0}},
        GridCase{"no_extent", {0.0, 0.0}, 0.1, 0, {0, 0, 0}}),
    [](const ::testing::TestParamInfo<GridCase>& param) { return std::string(param.param.name); });

TEST(GridExamples, SamplePositionsStartAtTheOuterEdge) {
    const GridData three = ondulo::get_grid_data(graded_stack({1.0, 0.5, 1.0}, 0.25));
    // Multiples of 0.25 are exact in binary, so whole vectors can be compared for equality.
    EXPECT_EQ(three.x, (std::vector<double>{-1.0, -0.75, -0.5, -0.25, 0.0, 0.25, 0.5, 0.75, 1.0, 1.25}));
    EXPECT_EQ(three.boundaries, (std::vector<double>{0.0, 0.0, 0.5, 1.5}));

    const GridData fine = ondulo::get_grid_data(graded_stack({1.0, 0.5, 1.0}, 0.001));
    EXPECT_EQ(fine.x.front(), -1.0);
    // The last sample lies one step before the far edge at 1.5.
    EXPECT_NEAR(fine.x.back(), 1.499, 1e-12);

    const GridData one = ondulo::get_grid_data(graded_stack({1.0}, 0.3));
    // The next position would be 0.2, beyond the edge at 0.
    const double expected[] = {-1.0, -0.7, -0.4, -0.1};
    ASSERT_EQ(one.x.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(one.x[i], expected[i], 1e-15);

    const GridData thin = ondulo::get_grid_data(graded_stack({0.05}, 0.1));
    EXPECT_EQ(thin.x, std::vector<double>{-0.05});

    // The far-edge sample of the irregular stack really lies on the edge.
    const GridData edge = ondulo::get_grid_data(graded_stack({1.0, 0.11}, 0.01));
    EXPECT_GE(edge.x.back(), edge.boundaries.back());
}

// 1 / -5 = -0.2 rounds up to 0 samples, which is a valid empty grid and not a failure.
TEST(GridExamples, OneLayerWithoutSamplesGivesAnEmptyProfile) {
    const ondulo::IndexData profile = ondulo::index_profile(graded_stack({1.0}, -5.0));
    EXPECT_TRUE(profile.x.empty());
    EXPECT_TRUE(profile.n.empty());
}

// The count must be finite, not negative and within 32 bits. A step of -0.1 would give -15 samples
// and -1.5 would give -1. The last case asks for 4294967296 samples, one more than the largest
// unsigned 32-bit number.
TEST(GridFailures, UnrepresentableSampleCountsAreInternalFailures) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        std::vector<double> thicknesses;
        double step;
    } cases[] = {
        {"step zero", {1.0, 0.5}, 0.0},
        {"step NaN", {1.0, 0.5}, nan},
        {"negative step within the extent", {1.0, 0.5}, -0.1},
        {"negative step of exactly the extent", {1.0, 0.5}, -1.5},
        {"infinite thickness", {1.0, inf}, 0.1},
        {"infinite first thickness", {inf, 1.0}, 0.1},
        {"NaN thickness", {1.0, nan}, 0.1},
        {"2^32 samples", {4294967296.0}, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(ondulo::get_grid_data(graded_stack(c.thicknesses, c.step)),
                     ondulo::InternalFailure);
        // index_profile must let the grid's failure through and not return a partial profile.
        EXPECT_THROW(ondulo::index_profile(graded_stack(c.thicknesses, c.step)),
                     ondulo::InternalFailure);
    }
    // Without layers there is no first thickness from which the samples could start.
    EXPECT_THROW(ondulo::get_grid_data(MultiLayer{}), ondulo::InternalFailure);
    EXPECT_THROW(ondulo::index_profile(MultiLayer{}), ondulo::InternalFailure);
}

}  // namespace
