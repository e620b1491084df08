// Guided-mode count: agreement with the zeros of the field itself on layered
// stacks, the ends of the beta range, layers at their light line, zero and huge
// thicknesses, counts too large for 32 bits, and the inputs it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <limits>
#include <string>
#include <vector>

#include "angle_reference.hpp"
#include "field_zeros.hpp"
#include "guided_modes.hpp"
#include "helpers.hpp"
#include "mode_count.hpp"

namespace {

using ondulo::RefusedInput;
using ondulo::Layer;
using testing_support::layered_stack;
using testing_support::name;
using ondulo::ModeCounter;
using ondulo::Polarization;
using ondulo::target_size;

const double pi = std::acos(-1.0);
const double omega_1550 = 2.0 * pi / 1.55;
const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();


TEST(ModeCount, EqualsTheFieldZerosOfLayeredStacks) {
    const struct {
        const char* name;
        std::vector<Layer> layers;
        double omega;
    } stacks[] = {
        {"40 layers", layered_stack(40), omega_1550},
        {"65 layers", layered_stack(65), omega_1550},
        {"unequal outer media",
         {{1.0, 1.0}, {1.7, 0.8}, {1.3, 0.4}, {2.1, 1.2}, {1.2, 0.3}, {2.1, 0.7}, {1.45, 1.0}},
         3.0},
    };
    for (const auto& stack : stacks) {
        for (const Polarization p : {Polarization::TE, Polarization::TM}) {
            SCOPED_TRACE(::testing::Message() << stack.name << ", " << name(p));
            const ModeCounter counter(stack.layers, stack.omega, p);
            const double lo = counter.light_line();
            const double hi = counter.ceiling();
            std::vector<double> betas;
            const int steps = 997;
            for (int j = 0; j < steps; ++j) betas.push_back(lo + (hi - lo) * (j + 0.5) / steps);
            // Layers exactly at their light line: u is linear there.
            for (const Layer& layer : stack.layers) {
                if (stack.omega * layer.n > lo) betas.push_back(stack.omega * layer.n);
            }
            betas.push_back(std::nextafter(lo, inf));
            unsigned largest = 0;
            for (const double beta : betas) {
                const unsigned expected = testing_support::sampled_zero_count(
                    stack.layers, stack.omega, p == Polarization::TM, beta);
                ASSERT_EQ(counter.count(beta), expected) << "beta = " << beta;
                EXPECT_EQ(counter.end_angle(beta).zeros(), expected) << "beta = " << beta;
                largest = std::max(largest, expected);
            }
            EXPECT_GE(largest, 2u);  // the stack guides several modes
        }
    }
}

TEST(ModeCount, EndsOfTheRange) {
    const std::vector<Layer> slab{{1.0, 1.0}, {2.0, 3.0}, {1.5, 1.0}};
    for (const Polarization p : {Polarization::TE, Polarization::TM}) {
        SCOPED_TRACE(name(p));
        const ModeCounter counter(slab, 1.0, p);
        EXPECT_EQ(counter.light_line(), 1.5);
        EXPECT_EQ(counter.ceiling(), 2.0);
        const target_size all = counter.count(std::nextafter(1.5, inf));
        EXPECT_EQ(all, testing_support::sampled_zero_count(slab, 1.0, p == Polarization::TM,
                                                           std::nextafter(1.5, inf)));
        EXPECT_GE(all, 1u);
        // At or below the light line every guided mode lies above.
        for (const double beta : {1.5, 1.2, 0.0, -3.0, -inf}) EXPECT_EQ(counter.count(beta), all);
        // At or above the largest wave number no mode does.
        for (const double beta : {2.0, std::nextafter(2.0, inf), 7.0, inf}) {
            EXPECT_EQ(counter.count(beta), 0u);
        }
        EXPECT_EQ(counter.count(std::nextafter(2.0, 0.0)), 0u);
        // The angle itself exists only between the two.
        EXPECT_NO_THROW(counter.end_angle(2.0));
        for (const double beta : {1.5, 1.0, std::nextafter(2.0, inf), nan}) {
            EXPECT_THROW(counter.end_angle(beta), RefusedInput) << beta;
        }
        EXPECT_THROW(counter.count(nan), RefusedInput);
    }
    // A stack whose outer medium has the largest index guides nothing.
    const ModeCounter outer_highest({{2.0, 1.0}, {1.5, 3.0}, {1.0, 1.0}}, 1.0, Polarization::TE);
    EXPECT_EQ(outer_highest.count(1.0), 0u);
    EXPECT_EQ(outer_highest.count(2.0), 0u);
}

TEST(ModeCount, ZeroThicknessLayersChangeNothing) {
    const std::vector<Layer> plain{{1.45, 1.0}, {3.4, 0.3}, {1.6, 0.2}, {3.4, 0.4}, {1.45, 1.0}};
    const std::vector<Layer> padded{{1.45, 1.0}, {5.0, 0.0}, {3.4, 0.3}, {1.0, 0.0}, {1.6, 0.2},
                                    {3.4, 0.0}, {3.4, 0.4}, {0.5, 0.0}, {1.45, 1.0}};
    for (const Polarization p : {Polarization::TE, Polarization::TM}) {
        SCOPED_TRACE(name(p));
        const ModeCounter a(plain, omega_1550, p);
        const ModeCounter b(padded, omega_1550, p);
        for (int j = 1; j < 200; ++j) {
            const double beta = a.light_line() + (a.ceiling() - a.light_line()) * j / 200.0;
            const ondulo::EndAngle x = a.end_angle(beta);
            const ondulo::EndAngle y = b.end_angle(beta);
            ASSERT_EQ(x.half_turns, y.half_turns) << beta;
            ASSERT_EQ(x.s, y.s) << beta;
            ASSERT_EQ(x.c, y.c) << beta;
        }
        // Above the real layers' largest wave number, up to the empty layer's.
        EXPECT_EQ(b.count(a.ceiling() * 1.2), 0u);
    }
}

// Two guides behind a barrier of the cladding index: however thick the
// barrier, the count at beta is the sum of the two guides' own counts, and the
// angle stays finite where the field itself would overflow.
TEST(ModeCount, ThickBarriersDecoupleTheGuides) {
    const Layer clad{1.5, 1.0};
    const Layer left{2.0, 1.1};
    const Layer right{2.4, 0.7};
    for (const double barrier : {1e3, 1e20, std::numeric_limits<double>::max()}) {
        for (const Polarization p : {Polarization::TE, Polarization::TM}) {
            SCOPED_TRACE(::testing::Message() << "barrier " << barrier << ", " << name(p));
            const ModeCounter both({clad, left, {1.5, barrier}, right, clad}, 2.0, p);
            const ModeCounter alone_left({clad, left, clad}, 2.0, p);
            const ModeCounter alone_right({clad, right, clad}, 2.0, p);
            for (int j = 1; j < 400; ++j) {
                const double beta = 3.0 + 1.8 * j / 400.0;
                ASSERT_EQ(both.count(beta), alone_left.count(beta) + alone_right.count(beta))
                    << beta;
            }
        }
    }
}

// Only omega*n, omega*d and, for TM, ratios of indices enter. Scaling them by
// powers of two is exact, so the count must not change however far the scale
// takes the wave numbers and interface scales from 1.
TEST(ModeCount, ScalingByPowersOfTwoChangesNothing) {
    const std::vector<Layer> layers = layered_stack(40);
    for (const Polarization p : {Polarization::TE, Polarization::TM}) {
        const ModeCounter plain(layers, omega_1550, p);
        for (const int exponent : {-150, -60, 60, 150}) {
            for (const bool through_index : {false, true}) {
                SCOPED_TRACE(::testing::Message() << name(p) << ", 2^" << exponent
                                                  << (through_index ? " on n" : " on omega"));
                // omega*2^e with d*2^-e, or n*2^e with omega*2^-e and d unchanged.
                std::vector<Layer> scaled = layers;
                for (Layer& layer : scaled) {
                    if (through_index) {
                        layer.n = std::ldexp(layer.n, exponent / 3);
                    } else {
                        layer.d = std::ldexp(layer.d, -exponent);
                    }
                }
                const double omega = through_index ? std::ldexp(omega_1550, -exponent / 3)
                                                   : std::ldexp(omega_1550, exponent);
                const int beta_exponent = through_index ? 0 : exponent;
                const ModeCounter counter(scaled, omega, p);
                for (int j = 1; j < 300; ++j) {
                    const double beta = plain.light_line() +
                                        (plain.ceiling() - plain.light_line()) * j / 300.0;
                    ASSERT_EQ(counter.count(std::ldexp(beta, beta_exponent)), plain.count(beta))
                        << beta;
                }
            }
        }
    }
}

// Symmetric slab, TE: a mode satisfies F(beta) = kappa*d - 2*atan(gamma/kappa)
// = m*pi, and F falls as beta rises, so the modes above beta are the m >= 0
// with m*pi < F(beta). With omega*d up to 10^10 the count still follows.
TEST(ModeCount, LargeOmegaTimesThickness) {
    for (const double d : {1e3, 3.7e5, 1e10}) {
        const std::vector<Layer> slab{{1.0, 1.0}, {1.5, d}, {1.0, 1.0}};
        const ModeCounter counter(slab, 1.0, Polarization::TE);
        int checked = 0;
        for (int j = 1; j < 50; ++j) {
            const double beta = 1.0 + 0.5 * j / 50.0;
            const double kappa = std::sqrt(1.5 * 1.5 - beta * beta);
            const double gamma = std::sqrt(beta * beta - 1.0);
            const double turns = (kappa * d - 2.0 * std::atan(gamma / kappa)) / pi;
            if (std::fabs(turns - std::round(turns)) < 1e-3) continue;  // too close to a mode
            ++checked;
            EXPECT_EQ(counter.count(beta), static_cast<target_size>(std::floor(turns)) + 1u)
                << "d = " << d << ", beta = " << beta;
        }
        EXPECT_GT(checked, 40);
    }
}

// A count that a 32-bit size_t cannot hold is refused, whether one layer holds
// it or many layers add up to it; an evanescent layer of any thickness is no
// such layer.
TEST(ModeCount, CountsAbove32BitsAreRefused) {
    const double root = std::sqrt(1.5 * 1.5 - 1.0);
    const double limit = 4294967295.0;  // largest count of a 32-bit size_t
    const std::vector<Layer> fits{{1.0, 1.0}, {1.5, (limit - 0.5) * pi / root}, {1.0, 1.0}};
    EXPECT_EQ(ondulo::guided_mode_count(fits, 1.0, Polarization::TE, 1.0), 4294967295u);
    const std::vector<Layer> beyond{{1.0, 1.0}, {1.5, (limit + 0.5) * pi / root}, {1.0, 1.0}};
    std::vector<Layer> many{{1.0, 1.0}};
    for (int i = 0; i < 8; ++i) many.push_back({1.5, (limit / 7.0) * pi / root});
    many.push_back({1.0, 1.0});
    const std::vector<Layer> huge_core{{1.0, 1.0}, {1.5, 1e20}, {1.0, 1.0}};
    const std::vector<Layer>* too_many[] = {&beyond, &many, &huge_core};
    for (const auto* layers : too_many) {
        try {
            ondulo::guided_mode_count(*layers, 1.0, Polarization::TE, 1.0);
            ADD_FAILURE() << "no failure";
        } catch (const RefusedInput& failure) {
            const std::string text = failure.what();
            EXPECT_EQ(text.rfind("more than 4294967295 guided modes lie above beta = ", 0), 0u)
                << text;
        }
    }
    // Above the core's light line the same thick core is evanescent.
    const std::vector<Layer> thick_barrier{
        {1.0, 1.0}, {2.0, 1.0}, {1.5, 1e20}, {2.0, 1.0}, {1.0, 1.0}};
    EXPECT_EQ(ondulo::guided_mode_count(thick_barrier, 1.0, Polarization::TE, 1.6),
              2u * ondulo::guided_mode_count({{1.0, 1.0}, {2.0, 1.0}, {1.5, 1.0}}, 1.0,
                                             Polarization::TE, 1.6));
}

TEST(ModeCount, RefusesWhatItCannotTreat) {
    const std::vector<Layer> slab{{1.5, 1.0}, {2.0, 3.0}, {1.5, 1.0}};
    const struct {
        const char* name;
        std::vector<Layer> layers;
        double omega;
        const char* message;
    } cases[] = {
        {"no layers", {}, 1.0, "guided modes need at least two layers, the two outer media; got 0"},
        {"one layer", {{1.5, 1.0}}, 1.0,
         "guided modes need at least two layers, the two outer media; got 1"},
        {"omega zero", slab, 0.0, "omega must be a finite number between 1e-50 and 1e50; got 0"},
        {"omega negative", slab, -1.0,
         "omega must be a finite number between 1e-50 and 1e50; got -1"},
        {"omega NaN", slab, nan, "omega must be a finite number between 1e-50 and 1e50; got NaN"},
        {"omega infinite", slab, inf,
         "omega must be a finite number between 1e-50 and 1e50; got inf"},
        {"omega too large", slab, 1e51,
         "omega must be a finite number between 1e-50 and 1e50; got 1e+51"},
        {"index zero", {{1.5, 1.0}, {0.0, 3.0}, {1.5, 1.0}}, 1.0,
         "the index of layer 1 must be a finite number between 1e-50 and 1e50; got 0"},
        {"index negative", {{1.5, 1.0}, {2.0, 3.0}, {-1.5, 1.0}}, 1.0,
         "the index of layer 2 must be a finite number between 1e-50 and 1e50; got -1.5"},
        {"index NaN", {{nan, 1.0}, {2.0, 3.0}, {1.5, 1.0}}, 1.0,
         "the index of layer 0 must be a finite number between 1e-50 and 1e50; got NaN"},
        {"index infinite", {{1.5, 1.0}, {inf, 3.0}, {1.5, 1.0}}, 1.0,
         "the index of layer 1 must be a finite number between 1e-50 and 1e50; got inf"},
        {"index too small", {{1.5, 1.0}, {2.0, 3.0}, {1e-51, 1.0}}, 1.0,
         "the index of layer 2 must be a finite number between 1e-50 and 1e50; got 1e-51"},
        {"thickness negative", {{1.5, 1.0}, {2.0, -3.0}, {1.5, 1.0}}, 1.0,
         "the thickness of inner layer 1 must be a finite number of at least 0; got -3"},
        {"thickness NaN", {{1.5, 1.0}, {2.0, 1.0}, {1.7, nan}, {1.5, 1.0}}, 1.0,
         "the thickness of inner layer 2 must be a finite number of at least 0; got NaN"},
        {"thickness infinite", {{1.5, 1.0}, {2.0, inf}, {1.5, 1.0}}, 1.0,
         "the thickness of inner layer 1 must be a finite number of at least 0; got inf"},
    };
    for (const auto& c : cases) {
        for (const Polarization p : {Polarization::TE, Polarization::TM}) {
            SCOPED_TRACE(::testing::Message() << c.name << ", " << name(p));
            try {
                ondulo::guided_mode_count(c.layers, c.omega, p, 1.8);
                ADD_FAILURE() << "no failure";
            } catch (const std::invalid_argument& failure) {
                EXPECT_NE(dynamic_cast<const RefusedInput*>(&failure), nullptr);
                EXPECT_EQ(std::string(failure.what()), c.message);
            }
        }
    }
    // The outer media are half-spaces: their thickness is never read.
    for (const double d : {-1.0, nan, inf}) {
        EXPECT_EQ(ondulo::guided_mode_count({{1.5, d}, {2.0, 3.0}, {1.5, d}}, 1.0,
                                            Polarization::TE, 1.5),
                  ondulo::guided_mode_count(slab, 1.0, Polarization::TE, 1.5));
    }
}

// Equal layers share their square root and their sine-cosine, tanh or
// exponential at each beta; the angle must keep the bits of the form that
// computes every layer for itself, on stacks with and without repetition, and
// the modes must sit on the step of that form's count.
struct NamedStack {
    const char* name;
    std::vector<Layer> layers;
    double omega;
};

std::vector<Layer> mirror_around(const Layer& outer, const std::vector<Layer>& period, int times,
                                 const std::vector<Layer>& middle, const Layer& last) {
    std::vector<Layer> layers{outer};
    for (int i = 0; i < times; ++i) layers.insert(layers.end(), period.begin(), period.end());
    layers.insert(layers.end(), middle.begin(), middle.end());
    for (int i = 0; i < times; ++i) layers.insert(layers.end(), period.rbegin(), period.rend());
    layers.push_back(last);
    return layers;
}

std::vector<NamedStack> repeated_and_unrepeated_stacks() {
    const Layer clad{1.444, 1.0};
    const Layer high{3.476, 0.1115};
    const Layer low{1.444, 0.268};
    std::vector<Layer> unrepeated{{1.45, 1.0}};
    for (int j = 0; j < 30; ++j) unrepeated.push_back({1.5 + 0.06 * j, 0.05 + 0.013 * j});
    unrepeated.push_back({1.4, 1.0});
    return {
        {"Bragg, 40 layers", mirror_around(clad, {high, low}, 10, {}, clad), omega_1550},
        {"DBR around a cavity", mirror_around(clad, {high, low}, 15, {{2.2, 0.53}}, {1.0, 1.0}),
         omega_1550},
        {"period of 14 layers", layered_stack(65), omega_1550},
        {"one index, different thicknesses",
         {{1.5, 1.0}, {2.0, 0.3}, {1.6, 0.2}, {2.0, 0.7}, {1.6, 0.2}, {2.0, 0.3}, {1.6, 0.4},
          {2.0, 0.7}, {1.5, 1.0}},
         3.0},
        {"zero thicknesses and equal neighbours",
         {{1.5, 1.0}, {2.0, 0.0}, {2.0, 0.3}, {2.0, 0.3}, {1.6, 0.0}, {2.0, 0.3}, {3.0, 0.0},
          {1.6, 0.25}, {1.5, 1.0}},
         3.0},
        {"repeated thick and thin barriers",
         mirror_around({1.5, 1.0}, {{2.0, 1.1}, {1.5, 2.0}, {2.4, 0.7}, {1.5, 0.2}}, 3, {},
                       {1.5, 1.0}),
         2.0},
        {"no repetition", unrepeated, omega_1550},
    };
}

TEST(ModeCount, RepeatedLayersKeepTheBitsOfTheLayerByLayerAngle) {
    for (const NamedStack& stack : repeated_and_unrepeated_stacks()) {
        for (const Polarization p : {Polarization::TE, Polarization::TM}) {
            SCOPED_TRACE(::testing::Message() << stack.name << ", " << name(p));
            const ModeCounter counter(stack.layers, stack.omega, p);
            const double lo = counter.light_line();
            const double hi = counter.ceiling();
            std::vector<double> betas{std::nextafter(lo, inf), hi};
            for (int j = 1; j < 1000; ++j) betas.push_back(lo + (hi - lo) * j / 1000.0);
            for (const Layer& layer : stack.layers) {  // layers at their light line
                const double line = stack.omega * layer.n;
                if (line > lo && line <= hi) betas.push_back(line);
            }
            for (const double beta : betas) {
                const ondulo::EndAngle angle = counter.end_angle(beta);
                const testing_support::ReferenceAngle expected = testing_support::reference_end_angle(
                    stack.layers, stack.omega, p == Polarization::TM, beta);
                ASSERT_EQ(angle.half_turns, expected.half_turns) << "beta = " << beta;
                ASSERT_TRUE(testing_support::same_bits(angle.s, expected.s)) << "beta = " << beta;
                ASSERT_TRUE(testing_support::same_bits(angle.c, expected.c)) << "beta = " << beta;
                ASSERT_TRUE(testing_support::same_bits(angle.scale, counter.last_scale(beta)))
                    << "beta = " << beta;
            }
        }
    }
}

TEST(ModeCount, ModesOfRepeatedStacksSitOnTheStepOfTheLayerByLayerCount) {
    for (const NamedStack& stack : repeated_and_unrepeated_stacks()) {
        for (const Polarization p : {Polarization::TE, Polarization::TM}) {
            SCOPED_TRACE(::testing::Message() << stack.name << ", " << name(p));
            const bool tm = p == Polarization::TM;
            const auto zeros = [&](double beta) {
                const testing_support::ReferenceAngle angle =
                    testing_support::reference_end_angle(stack.layers, stack.omega, tm, beta);
                return angle.half_turns + (angle.s + angle.c < 0.0 ? 1u : 0u);
            };
            const ModeCounter counter(stack.layers, stack.omega, p);
            const std::vector<ondulo::GuidedMode> modes =
                ondulo::guided_modes(stack.layers, stack.omega, p);
            ASSERT_EQ(modes.size(), zeros(std::nextafter(counter.light_line(), inf)));
            for (std::size_t m = 0; m < modes.size(); ++m) {
                // The mode is one end of a bracket of adjacent doubles across
                // which the count steps from m to m + 1.
                const double beta = modes[m].beta;
                const bool above = zeros(beta) <= m;
                const double other = std::nextafter(beta, above ? -inf : inf);
                EXPECT_EQ(zeros(above ? beta : other), m) << "mode " << m;
                EXPECT_EQ(zeros(above ? other : beta), m + 1) << "mode " << m;
            }
        }
    }
}

}  // namespace
