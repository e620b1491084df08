// Effective-index search: guided modes of slabs against their dispersion
// equations, agreement of the two back ends, stacks without modes, failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "errors.hpp"
#include "helpers.hpp"
#include "multilayer.hpp"

namespace {

using ondulo::BackEnd;
using ondulo::Layer;
using ondulo::ModeNotFound;
using ondulo::MultiLayer;
using ondulo::Polarization;

const double pi = std::acos(-1.0);
const double wavelength_omega = 2.0 * pi / 1.55;

using testing_support::both_polarizations;
using testing_support::name;
using testing_support::stack_of;

// The search does not read the sampling step.
constexpr double any_step = 0.001;

// Guided modes of a core of index n2 and thickness d between half-spaces of
// indices n1 and n3. With kx the normal wave number in the core and g1, g3 the
// decay rates outside, the fields match at both faces when
//     kx*d = m*pi + atan(r1*g1/kx) + atan(r3*g3/kx),   m = 0, 1, ...
// where ri = 1 for TE and (n2/ni)^2 for TM (the TM tangential H carries
// 1/n^2). The left side minus the right side falls monotonically in beta, so
// each mode is one bisection. Returns the effective indices, largest first.
std::vector<double> slab_modes(double n1, double n2, double n3, double d, double omega,
                               Polarization p) {
    const bool tm = p == Polarization::TM;
    const double r1 = tm ? (n2 / n1) * (n2 / n1) : 1.0;
    const double r3 = tm ? (n2 / n3) * (n2 / n3) : 1.0;
    const double low = std::max(n1, n3) * omega;
    const double high = n2 * omega;
    auto mismatch = [&](double beta, int m) {
        const double kx = std::sqrt(high * high - beta * beta);
        const double g1 = std::sqrt(beta * beta - (n1 * omega) * (n1 * omega));
        const double g3 = std::sqrt(beta * beta - (n3 * omega) * (n3 * omega));
        return kx * d - m * pi - std::atan(r1 * g1 / kx) - std::atan(r3 * g3 / kx);
    };
    std::vector<double> modes;
    for (int m = 0;; ++m) {
        double a = low * (1.0 + 1e-15);
        double b = high * (1.0 - 1e-15);
        if (mismatch(a, m) <= 0.0) break;  // cut off
        for (int i = 0; i < 200; ++i) {
            const double mid = 0.5 * (a + b);
            (mismatch(mid, m) > 0.0 ? a : b) = mid;
        }
        modes.push_back(0.5 * (a + b) / omega);
    }
    return modes;
}

struct SlabCase {
    const char* name;
    double n1, n2, n3, d, omega;
};

const SlabCase slabs[] = {
    {"symmetric slab", 1.5, 2.0, 1.5, 3.0, 1.0},
    {"silicon film between silica and air", 1.444, 3.476, 1.0, 0.6, wavelength_omega},
    {"thick asymmetric slab", 1.0, 1.7, 1.3, 8.0, 1.0},
    {"multimode symmetric slab", 1.0, 2.0, 1.0, 6.0, 1.0},
};

TEST(SlabModes, EveryGuidedModeIsFoundAndNoOther) {
    for (const SlabCase& slab : slabs) {
        for (const Polarization p : both_polarizations) {
            const std::vector<double> expected =
                slab_modes(slab.n1, slab.n2, slab.n3, slab.d, slab.omega, p);
            ASSERT_FALSE(expected.empty()) << slab.name;
            for (const BackEnd backend : {BackEnd::Transfer, BackEnd::Scattering}) {
                SCOPED_TRACE(::testing::Message()
                             << slab.name << ", " << name(p) << ", "
                             << (backend == BackEnd::Transfer ? "transfer" : "scattering"));
                const MultiLayer stack = stack_of(
                    {{slab.n1, 1.0}, {slab.n2, slab.d}, {slab.n3, 1.0}}, any_step, backend);
                const std::vector<double> found = ondulo::effective_indices(stack, slab.omega, p);
                ASSERT_EQ(found.size(), expected.size());
                for (std::size_t m = 0; m < found.size(); ++m) {
                    EXPECT_NEAR(found[m], expected[m], 2e-9 / slab.omega) << "mode " << m;
                }
                EXPECT_TRUE(std::is_sorted(found.begin(), found.end(), std::greater<double>()));

                // Mode numbers select from that list; the first missing one fails.
                const auto first = ondulo::neff(stack, slab.omega, p, 0);
                ASSERT_TRUE(std::holds_alternative<double>(first));
                EXPECT_EQ(std::get<double>(first), found[0]);
                const auto count = static_cast<ondulo::target_size>(found.size());
                const auto missing = ondulo::neff(stack, slab.omega, p, count);
                ASSERT_TRUE(std::holds_alternative<ModeNotFound>(missing));
                EXPECT_EQ(std::get<ModeNotFound>(missing).message,
                          "Mode " + std::to_string(count) + " not found. Only " +
                              std::to_string(count) + " modes (0->" +
                              std::to_string(count - 1) + ") available.");
            }
        }
    }
}

// Above beta = 2^23 the finest steps of the search fall below the spacing of
// doubles, and rounding noise once split each mode's peak into several
// results (16 for the 3 modes at omega = 1e7). Each mode gives one result,
// within a few doubles of the dispersion equation's root.
TEST(SlabModes, OneResultPerModeWhereTheFinestStepIsBelowADouble) {
    for (const double omega : {8.5e6, 1e7, 1.4e7}) {
        for (const Polarization p : both_polarizations) {
            SCOPED_TRACE(::testing::Message() << "omega " << omega << ", " << name(p));
            const std::vector<double> expected = slab_modes(1.0, 1.002, 1.0, 1e-5, omega, p);
            ASSERT_GE(expected.size(), 2u);
            const MultiLayer stack = stack_of({{1.0, 1.0}, {1.002, 1e-5}, {1.0, 1.0}}, any_step);
            const std::vector<double> found = ondulo::effective_indices(stack, omega, p);
            ASSERT_EQ(found.size(), expected.size());
            for (std::size_t m = 0; m < found.size(); ++m) {
                // 16 doubles of beta (2^-29 apart from 2^23 to 2^24, 2^-28 above).
                EXPECT_NEAR(found[m] * omega, expected[m] * omega, 16 * std::ldexp(1.0, -28))
                    << "mode " << m;
            }
        }
    }
}

TEST(BackEnds, FindTheSameModesInLayeredStacks) {
    const struct {
        const char* name;
        std::vector<Layer> layers;
        double omega;
    } stacks[] = {
        {"five layers", {{1.0, 1.0}, {1.7, 0.8}, {1.3, 0.4}, {2.1, 1.2}, {1.45, 1.0}}, 3.0},
        {"four layers", {{1.444, 1.0}, {3.476, 0.3}, {1.9, 0.5}, {1.0, 1.0}}, wavelength_omega},
        {"coupled cores", {{1.45, 1.0}, {2.0, 1.5}, {1.45, 0.8}, {2.0, 1.5}, {1.45, 1.0}}, 1.0},
    };
    for (const auto& s : stacks) {
        for (const Polarization p : both_polarizations) {
            SCOPED_TRACE(::testing::Message() << s.name << ", " << name(p));
            const auto transfer = ondulo::effective_indices(
                stack_of(s.layers, any_step, BackEnd::Transfer), s.omega, p);
            const auto scattering = ondulo::effective_indices(
                stack_of(s.layers, any_step, BackEnd::Scattering), s.omega, p);
            ASSERT_FALSE(transfer.empty());
            ASSERT_EQ(transfer.size(), scattering.size());
            for (std::size_t m = 0; m < transfer.size(); ++m) {
                EXPECT_NEAR(transfer[m], scattering[m], 2e-9 / s.omega) << "mode " << m;
            }
        }
    }
}

TEST(Search, LevelsRefineTheFirstScan) {
    MultiLayer stack = stack_of({{1.5, 1.0}, {2.0, 3.0}, {1.5, 1.0}});
    const auto full = ondulo::effective_indices(stack, 1.0, Polarization::TE);
    ASSERT_EQ(full.size(), 2u);

    stack.level_limit = 3;  // the first level only, step 0.01
    const auto coarse = ondulo::effective_indices(stack, 1.0, Polarization::TE);
    ASSERT_EQ(coarse.size(), full.size());
    for (std::size_t m = 0; m < full.size(); ++m) {
        EXPECT_NEAR(coarse[m], full[m], 0.01);
        EXPECT_GT(std::fabs(coarse[m] - full[m]), 1e-9);
    }

    for (const int limit : {2, 0, -5, std::numeric_limits<int>::min()}) {
        stack.level_limit = limit;  // no level at all
        EXPECT_TRUE(ondulo::effective_indices(stack, 1.0, Polarization::TE).empty()) << limit;
    }
}

TEST(Search, StacksWithoutModesReportZeroModes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        std::vector<Layer> layers;
        double omega;
    } cases[] = {
        {"one layer", {{1.5, 1.0}}, 1.0},
        {"equal indices", {{1.5, 1.0}, {1.5, 2.0}, {1.5, 1.0}}, 1.0},
        {"omega zero", {{1.0, 1.0}, {2.0, 2.0}, {1.0, 1.0}}, 0.0},
        {"omega negative", {{1.0, 1.0}, {2.0, 2.0}, {1.0, 1.0}}, -1.0},
        {"omega very negative", {{1.0, 1.0}, {2.0, 2.0}, {1.0, 1.0}}, -1e12},
        {"anti-guide", {{2.0, 1.0}, {1.0, 2.0}, {2.0, 1.0}}, 1.0},
        {"NaN index after the first", {{1.5, 1.0}, {2.0, 1.0}, {nan, 1.0}, {1.5, 1.0}}, 1.0},
    };
    for (const auto& c : cases) {
        for (const BackEnd backend : {BackEnd::Transfer, BackEnd::Scattering}) {
            for (const Polarization p : both_polarizations) {
                SCOPED_TRACE(::testing::Message() << c.name << ", " << name(p));
                const MultiLayer stack = stack_of(c.layers, any_step, backend);
                EXPECT_TRUE(ondulo::effective_indices(stack, c.omega, p).empty());
                const auto result = ondulo::neff(stack, c.omega, p, 0);
                ASSERT_TRUE(std::holds_alternative<ModeNotFound>(result));
                EXPECT_EQ(std::get<ModeNotFound>(result).message,
                          "Mode 0 not found. Only 0 modes (0->4294967295) available.");
                const auto last = ondulo::neff(stack, c.omega, p, 4294967295u);
                ASSERT_TRUE(std::holds_alternative<ModeNotFound>(last));
                EXPECT_EQ(std::get<ModeNotFound>(last).message,
                          "Mode 4294967295 not found. Only 0 modes (0->4294967295) available.");
            }
        }
    }
}

TEST(Search, UnusableRangesAreInternalFailures) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Layer> slab{{1.5, 1.0}, {2.0, 3.0}, {1.5, 1.0}};
    const struct {
        const char* name;
        std::vector<Layer> layers;
        double omega;
    } cases[] = {
        {"no layers", {}, 1.0},
        {"omega NaN", slab, nan},
        {"omega infinite", slab, inf},
        {"omega minus infinity", slab, -inf},
        {"omega infinite, one layer", {{1.5, 1.0}}, inf},
        {"infinite index", {{1.5, 1.0}, {inf, 3.0}, {1.5, 1.0}}, 1.0},
        {"infinite index, omega negative", {{1.5, 1.0}, {inf, 3.0}, {1.5, 1.0}}, -1.0},
        {"NaN first index", {{nan, 1.0}, {2.0, 3.0}, {1.5, 1.0}}, 1.0},
        {"range too wide for the first step", slab, 1e8},
    };
    for (const auto& c : cases) {
        for (const BackEnd backend : {BackEnd::Transfer, BackEnd::Scattering}) {
            SCOPED_TRACE(c.name);
            EXPECT_THROW(ondulo::neff(stack_of(c.layers, any_step, backend), c.omega,
                                      Polarization::TE, 0),
                         ondulo::InternalFailure);
        }
    }
}

TEST(Search, FailureTextCountsInUnsigned32Bits) {
    EXPECT_EQ(ondulo::mode_not_found_message(0, 0),
              "Mode 0 not found. Only 0 modes (0->4294967295) available.");
    EXPECT_EQ(ondulo::mode_not_found_message(5, 2), "Mode 5 not found. Only 2 modes (0->1) available.");
    EXPECT_EQ(ondulo::mode_not_found_message(4294967295u, 1),
              "Mode 4294967295 not found. Only 1 modes (0->0) available.");
}

}  // namespace
