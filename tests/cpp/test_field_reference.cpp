// The field profile against its straightforward form (field_reference.hpp):
// the same bits in all seven sequences, signed zeros included, for TE and TM
// modes of stacks with propagating and evanescent layers, outer media thick
// enough for their growing exponential to overflow, zero-thickness layers and
// layers thinner than the sampling step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <variant>
#include <vector>

#include "field_reference.hpp"
#include "helpers.hpp"
#include "multilayer.hpp"

namespace {

using ondulo::Complex;
using ondulo::FieldData;
using ondulo::Layer;
using ondulo::Polarization;
using testing_support::both_polarizations;
using testing_support::same_bits;
using testing_support::stack_of;

// About 4.05. A layer's wave number is n * omega, so an effective index times omega gives beta
// directly.
const double omega = 2.0 * std::acos(-1.0) / 1.55;

::testing::AssertionResult same_sequences(const std::vector<Complex>& a,
                                          const std::vector<Complex>& b) {
    // The lengths must agree before the loop, which indexes b by the positions of a.
    if (a.size() != b.size()) {
        return ::testing::AssertionFailure() << a.size() << " samples instead of " << b.size();
    }
    for (std::size_t s = 0; s < a.size(); ++s) {
        if (!same_bits(a[s], b[s])) {
            // The second call to same_bits is there for its message, which is added to the number
            // of the first differing sample.
            return ::testing::AssertionFailure() << "sample " << s << ": " << same_bits(a[s], b[s]).message();
        }
    }
    return ::testing::AssertionSuccess();
}

// For each stack and polarization, the field of each mode found is computed twice, by the library
// and by literal_field, and compared without tolerance. Any reordering of the arithmetic that
// changes a rounding shows up here, even if the result is just as accurate.
TEST(FieldReference, EveryComponentHasTheBitsOfTheStraightforwardForm) {
    struct Case {
        const char* name;
        std::vector<Layer> layers;
        double step;
    };
    std::vector<Layer> bragg{{1.444, 1.0}};
    // Six pairs, starting with the high index. The thicknesses are about a quarter wavelength in
    // each material: 1.55 / (4 * 3.476) = 0.1115 and 1.55 / (4 * 1.444) = 0.268.
    for (int i = 0; i < 12; ++i) bragg.push_back(i % 2 ? Layer{1.444, 0.268} : Layer{3.476, 0.1115});
    bragg.push_back({1.444, 1.0});
    const Case cases[] = {
        {"silicon on insulator", {{1.444, 2.0}, {3.476, 0.22}, {1.0, 1.0}}, 0.001},
        {"glass slab", {{1.45, 1.5}, {1.60, 2.0}, {1.45, 1.5}}, 0.002},
        {"coupled slabs", {{1.45, 1.5}, {3.2, 0.3}, {1.45, 0.4}, {3.2, 0.3}, {1.45, 1.5}}, 0.001},
        {"zero thickness and a layer thinner than the step",
         {{1.0, 1.0}, {2.0, 0.3}, {2.5, 0.0}, {1.6, 0.0004}, {2.2, 0.4}, {1.45, 1.5}}, 0.001},
        {"outer media where the growing term overflows",
         {{1.0, 150.0}, {3.476, 0.5}, {1.0, 150.0}}, 0.01},
        {"bragg stack", bragg, 0.001},
    };
    for (const Case& c : cases) {
        const ondulo::MultiLayer stack = stack_of(c.layers, c.step);
        for (const Polarization p : both_polarizations) {
            for (ondulo::target_size mode = 0; mode < 3; ++mode) {
                const auto found = ondulo::neff(stack, omega, p, mode);
                // Modes are numbered from 0 without gaps, so the first missing one ends the loop.
                // Stacks with fewer than three modes are compared on those they have.
                if (!std::holds_alternative<double>(found)) break;
                SCOPED_TRACE(::testing::Message() << c.name << ", " << testing_support::name(p)
                                                  << " mode " << mode);
                // The reference does no search of its own. It receives beta as omega times the
                // index found, so both sides start from the same mode and a difference can only
                // come from evaluating the field.
                const FieldData expected = testing_support::literal_field(
                    stack, omega, p, omega * std::get<double>(found));
                // std::get throws if field does not find the mode that neff has just reported,
                // which also fails the test.
                const FieldData got = std::get<FieldData>(ondulo::field(stack, omega, p, mode));
                ASSERT_EQ(got.x.size(), expected.x.size());
                // The positions come first, because a difference there would carry over into the
                // components.
                for (std::size_t s = 0; s < got.x.size(); ++s) ASSERT_TRUE(same_bits(got.x[s], expected.x[s]));
                // Non-fatal checks from here on, so one run reports each component that differs.
                EXPECT_TRUE(same_sequences(got.Ex, expected.Ex)) << "Ex";
                EXPECT_TRUE(same_sequences(got.Ey, expected.Ey)) << "Ey";
                EXPECT_TRUE(same_sequences(got.Ez, expected.Ez)) << "Ez";
                EXPECT_TRUE(same_sequences(got.Hx, expected.Hx)) << "Hx";
                EXPECT_TRUE(same_sequences(got.Hy, expected.Hy)) << "Hy";
                EXPECT_TRUE(same_sequences(got.Hz, expected.Hz)) << "Hz";
            }
        }
    }
}

// One component from amplitude lists whose terms are zeros of every sign,
// alone or beside a non-zero partner, against the straightforward evaluation:
// a zero amplitude's product keeps signed zeros that depend on the signs of
// its exponential, and where that exponential overflows it gives zero.
TEST(FieldReference, ZeroAmplitudesOfEverySignGiveTheStraightforwardBits) {
    // The four combinations of signs in the real and imaginary part. They compare equal by value,
    // so only a comparison of bits can tell their results apart.
    const std::vector<Complex> zeros{{0.0, 0.0}, {-0.0, 0.0}, {0.0, -0.0}, {-0.0, -0.0}};
    // A general value, a purely real and a purely imaginary one; the last two bring zero parts of
    // their own into the products.
    const std::vector<Complex> others{{0.3, -0.7}, {-1.0, 0.0}, {0.0, 2.0}};
    const ondulo::MultiLayer stack =
        stack_of({{1.0, 120.0}, {3.476, 0.3}, {1.6, 0.2}, {1.0, 120.0}}, 0.05);
    const ondulo::GridData grid = ondulo::get_grid_data(stack);
    for (const double w : {omega, -omega}) {
        // Against the layer indices 1.0, 3.476 and 1.6, the value 3.0 propagates only in the 3.476
        // layer, 1.2 also in the 1.6 layer, and 0.5 everywhere. With 3.0, kappa * d in the outer
        // layers is about 11.5 * 120 = 1376, past the range of exp. The value -3.0 repeats the
        // first case with beta reversed.
        for (const double index : {3.0, 1.2, -3.0, 0.5}) {
            // The absolute value leaves the sign of beta to index alone, so the signs of omega and
            // beta vary independently.
            const double beta = index * std::fabs(w);
            for (const Complex& zero : zeros) {
                for (const Complex& partner : others) {
                    SCOPED_TRACE(::testing::Message() << "omega " << w << " beta " << beta
                                                      << " zero " << zero << " partner " << partner);
                    // xi is negative in the first layer and positive in the last, so the term that
                    // grows in one decays in the other. Trying both places lets the zero meet the
                    // growing and the decaying exponential in each outer layer.
                    for (const bool zero_first : {true, false}) {
                        const ondulo::AmplitudePair pair =
                            zero_first ? ondulo::AmplitudePair{zero, partner}
                                       : ondulo::AmplitudePair{partner, zero};
                        const std::vector<ondulo::AmplitudePair> list(stack.layers.size(), pair);
                        EXPECT_TRUE(same_sequences(
                            ondulo::get_field_componet(stack.layers, list, w, beta, grid),
                            testing_support::literal_component(stack.layers, list, w, beta, grid)));
                    }
                    // With no other term to cover them, the signs of the zeros themselves remain:
                    // 0.0 + -0.0 is 0.0, but -0.0 + -0.0 stays -0.0.
                    const std::vector<ondulo::AmplitudePair> both(stack.layers.size(), {zero, zero});
                    EXPECT_TRUE(same_sequences(
                        ondulo::get_field_componet(stack.layers, both, w, beta, grid),
                        testing_support::literal_component(stack.layers, both, w, beta, grid)));
                }
            }
        }
    }
}

}  // namespace
