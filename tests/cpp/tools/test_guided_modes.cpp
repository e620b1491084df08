// Every guided mode: three-layer slabs against their dispersion relation, the
// stacks on which the effective-index search loses modes, coupled guides and
// their even and odd supermodes, a layered stack against the zeros of the
// field itself, guides behind a barrier too thick to couple them, and stacks
// without guided modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "field_zeros.hpp"
#include "helpers.hpp"
#include "guided_modes.hpp"
#include "mode_count.hpp"
#include "multilayer.hpp"

namespace {

using ondulo::GuidedMode;
using ondulo::Layer;
using testing_support::layered_stack;
using testing_support::name;
using ondulo::Polarization;

const double pi = std::acos(-1.0);
const double omega_1550 = 2.0 * pi / 1.55;
const double inf = std::numeric_limits<double>::infinity();


double ulp(double x) { return std::nextafter(x, inf) - x; }

std::vector<double> betas_of(const std::vector<GuidedMode>& modes) {
    std::vector<double> betas;
    for (const GuidedMode& mode : modes) betas.push_back(mode.beta);
    return betas;
}

// Guided modes of a core n2 of thickness d between half-spaces n1 and n3, from
//     kappa*d = m*pi + atan(r1*g1/kappa) + atan(r3*g3/kappa),
// with r = 1 (TE) or (n2/n_outer)^2 (TM); the left side minus the right falls
// with beta, so each mode is a bisection in long double. Largest beta first.
std::vector<double> slab_modes(double n1, double n2, double n3, double d, double omega,
                               Polarization p) {
    using real = long double;
    const real lpi = 3.141592653589793238462643383279502884L;
    const bool tm = p == Polarization::TM;
    const real r1 = tm ? (real(n2) / n1) * (real(n2) / n1) : 1.0L;
    const real r3 = tm ? (real(n2) / n3) * (real(n2) / n3) : 1.0L;
    const real k1 = real(n1) * omega;
    const real k2 = real(n2) * omega;
    const real k3 = real(n3) * omega;
    auto mismatch = [&](real beta, int m) {
        const real kappa = std::sqrt(k2 * k2 - beta * beta);
        const real g1 = std::sqrt(beta * beta - k1 * k1);
        const real g3 = std::sqrt(beta * beta - k3 * k3);
        return kappa * d - m * lpi - std::atan(r1 * g1 / kappa) - std::atan(r3 * g3 / kappa);
    };
    std::vector<double> modes;
    for (int m = 0;; ++m) {
        real a = std::max(k1, k3);
        real b = k2;
        if (mismatch(a * (1.0L + 1e-18L), m) <= 0.0L) break;  // cut off
        for (int i = 0; i < 200; ++i) {
            const real mid = 0.5L * (a + b);
            (mismatch(mid, m) > 0.0L ? a : b) = mid;
        }
        modes.push_back(static_cast<double>(0.5L * (a + b)));
    }
    return modes;
}

TEST(GuidedModes, ThreeLayerSlabsMatchTheirDispersionRelation) {
    const struct {
        const char* name;
        double n1, n2, n3, d, omega;
    } slabs[] = {
        {"silicon film between air and silica", 1.0, 3.47, 1.444, 5.0, omega_1550},
        {"silicon film in silica", 1.444, 3.47, 1.444, 5.0, omega_1550},
        {"weak film near cut-off", 1.0, 1.6, 1.5, 0.5, omega_1550},
        {"thick film in air", 1.0, 1.5, 1.0, 50.0, omega_1550},
        {"symmetric slab", 1.5, 2.0, 1.5, 3.0, 1.0},
        {"thick asymmetric slab", 1.0, 1.7, 1.3, 8.0, 1.0},
        {"thin silicon wire", 1.444, 3.476, 1.0, 0.22, omega_1550},
    };
    std::size_t checked = 0;
    for (const auto& slab : slabs) {
        for (const Polarization p : {Polarization::TE, Polarization::TM}) {
            SCOPED_TRACE(::testing::Message() << slab.name << ", " << name(p));
            const std::vector<double> expected =
                slab_modes(slab.n1, slab.n2, slab.n3, slab.d, slab.omega, p);
            checked += expected.size();
            const std::vector<GuidedMode> modes = ondulo::guided_modes(
                {{slab.n1, 1.0}, {slab.n2, slab.d}, {slab.n3, 1.0}}, slab.omega, p);
            ASSERT_EQ(modes.size(), expected.size());
            for (std::size_t m = 0; m < modes.size(); ++m) {
                EXPECT_NEAR(modes[m].beta, expected[m], 8.0 * ulp(expected[m])) << "mode " << m;
                EXPECT_EQ(modes[m].neff, modes[m].beta / slab.omega);
            }
        }
    }
    EXPECT_GT(checked, 200u);  // the weak film guides TE only; the others several modes
}

// Every effective index the search reports lies within 2e-9/omega of a
// guided mode, and no two of them on the same one.
::testing::AssertionResult contains_search(const std::vector<GuidedMode>& modes,
                                           const std::vector<double>& found, double omega) {
    std::vector<bool> taken(modes.size(), false);
    for (const double neff : found) {
        std::size_t nearest = modes.size();
        for (std::size_t m = 0; m < modes.size(); ++m) {
            if (nearest == modes.size() ||
                std::fabs(modes[m].neff - neff) < std::fabs(modes[nearest].neff - neff)) {
                nearest = m;
            }
        }
        if (nearest == modes.size() || std::fabs(modes[nearest].neff - neff) > 2e-9 / omega) {
            return ::testing::AssertionFailure() << "search result " << neff << " is no guided mode";
        }
        if (taken[nearest]) {
            return ::testing::AssertionFailure() << "two search results at mode " << nearest;
        }
        taken[nearest] = true;
    }
    return ::testing::AssertionSuccess();
}

std::vector<Layer> silicon_wires(double gap) {
    return {{1.444, 1.0}, {3.476, 0.22}, {1.444, gap}, {3.476, 0.22}, {1.444, 1.0}};
}

TEST(GuidedModes, FindWhatTheSearchMissesAndEverythingItFinds) {
    const struct {
        const char* name;
        std::vector<Layer> layers;
        Polarization polarization;
        std::size_t count;
    } rows[] = {
        {"air / 3.47 (5.0) / 1.444", {{1.0, 1.0}, {3.47, 5.0}, {1.444, 1.0}}, Polarization::TM, 20},
        {"1.444 / 3.47 (5.0) / 1.444", {{1.444, 1.0}, {3.47, 5.0}, {1.444, 1.0}}, Polarization::TM, 21},
        {"air / 1.6 (0.5) / 1.5", {{1.0, 1.0}, {1.6, 0.5}, {1.5, 1.0}}, Polarization::TE, 1},
        {"1.0 / 1.5 (50) / 1.0", {{1.0, 1.0}, {1.5, 50.0}, {1.0, 1.0}}, Polarization::TE, 73},
        {"1.0 / 1.5 (50) / 1.0", {{1.0, 1.0}, {1.5, 50.0}, {1.0, 1.0}}, Polarization::TM, 73},
        {"silicon wires, gap 1.7", silicon_wires(1.7), Polarization::TE, 2},
        {"silicon wires, gap 2.2", silicon_wires(2.2), Polarization::TE, 2},
        {"silicon wires, gap 3.0", silicon_wires(3.0), Polarization::TE, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.name << ", " << name(row.polarization));
        const std::vector<GuidedMode> modes =
            ondulo::guided_modes(row.layers, omega_1550, row.polarization);
        EXPECT_EQ(modes.size(), row.count);
        const std::vector<double> betas = betas_of(modes);
        EXPECT_TRUE(std::is_sorted(betas.begin(), betas.end(), std::greater<double>()));
        ondulo::MultiLayer stack;
        stack.layers = row.layers;
        EXPECT_TRUE(contains_search(
            modes, ondulo::effective_indices(stack, omega_1550, row.polarization), omega_1550));
    }
    const std::vector<GuidedMode> weak =
        ondulo::guided_modes({{1.0, 1.0}, {1.6, 0.5}, {1.5, 1.0}}, omega_1550, Polarization::TE);
    ASSERT_EQ(weak.size(), 1u);
    EXPECT_NEAR(weak[0].neff, 1.50004, 5e-6);
}

// Supermodes of two equal cores (index n2, thickness d) in a cladding n1, the
// cores a gap g apart. An even supermode is cosh(gamma*x) about the centre of
// the gap, an odd one sinh(gamma*x); seen from a core, the gap then acts like a
// half-space whose decay rate is gamma*tanh(gamma*g/2) (even) or
// gamma*coth(gamma*g/2) (odd), and core mode i splits into
//     kappa*d = i*pi + atan(r*gamma/kappa) + atan(r*gamma*T/kappa),
// T = tanh or coth, r = 1 (TE) or (n2/n1)^2 (TM). Each side falls with beta;
// bisection in long double. Returns even and odd of each core mode in turn.
std::vector<double> supermodes(double n1, double n2, double d, double g, double omega,
                               Polarization p) {
    using real = long double;
    const real lpi = 3.141592653589793238462643383279502884L;
    const real r = p == Polarization::TM ? (real(n2) / n1) * (real(n2) / n1) : 1.0L;
    const real k1 = real(n1) * omega;
    const real k2 = real(n2) * omega;
    auto mismatch = [&](real beta, int i, bool even) {
        const real kappa = std::sqrt(k2 * k2 - beta * beta);
        const real gamma = std::sqrt(beta * beta - k1 * k1);
        const real t = std::tanh(gamma * g / 2);
        return kappa * d - i * lpi - std::atan(r * gamma / kappa) -
               std::atan(r * gamma * (even ? t : 1.0L / t) / kappa);
    };
    std::vector<double> modes;
    for (int i = 0;; ++i) {
        for (const bool even : {true, false}) {
            real a = k1;
            real b = k2;
            if (mismatch(a * (1.0L + 1e-18L), i, even) <= 0.0L) return modes;  // cut off
            for (int step = 0; step < 200; ++step) {
                const real mid = 0.5L * (a + b);
                (mismatch(mid, i, even) > 0.0L ? a : b) = mid;
            }
            modes.push_back(static_cast<double>(0.5L * (a + b)));
        }
    }
}

TEST(GuidedModes, CoupledGuidesSplitIntoEvenAndOddSupermodes) {
    const struct {
        const char* name;
        double clad;
        double core;
        double d;
        std::vector<double> gaps;
        double omega;
    } pairs[] = {
        {"silicon wires", 1.444, 3.476, 0.22, {0.3, 1.0, 1.7, 2.2, 3.0}, omega_1550},
        {"multimode cores", 1.45, 2.0, 1.5, {0.4, 0.8, 2.0, 6.0}, 1.0},
    };
    for (const auto& pair : pairs) {
        for (const double gap : pair.gaps) {
            for (const Polarization p : {Polarization::TE, Polarization::TM}) {
                SCOPED_TRACE(::testing::Message() << pair.name << ", gap " << gap << ", " << name(p));
                const Layer clad{pair.clad, 1.0};
                const Layer core{pair.core, pair.d};
                const std::vector<GuidedMode> single =
                    ondulo::guided_modes({clad, core, clad}, pair.omega, p);
                const std::vector<GuidedMode> modes = ondulo::guided_modes(
                    {clad, core, {pair.clad, gap}, core, clad}, pair.omega, p);
                const std::vector<double> expected =
                    supermodes(pair.clad, pair.core, pair.d, gap, pair.omega, p);
                ASSERT_FALSE(single.empty());
                ASSERT_EQ(modes.size(), 2 * single.size());
                ASSERT_EQ(modes.size(), expected.size());
                for (std::size_t m = 0; m < modes.size(); ++m) {
                    EXPECT_NEAR(modes[m].beta, expected[m], 8.0 * ulp(expected[m]))
                        << "mode " << m << (m % 2 == 0 ? " (even)" : " (odd)");
                }
                for (std::size_t i = 0; i < single.size(); ++i) {
                    EXPECT_GT(modes[2 * i].beta, single[i].beta) << "even supermode " << i;
                    EXPECT_LT(modes[2 * i + 1].beta, single[i].beta) << "odd supermode " << i;
                }
            }
        }
    }
}

// The count of field zeros steps from m to m + 1 exactly at mode m, where the
// angle past the last interface is the pure decay 3*pi/4 + m*pi.
TEST(GuidedModes, LayeredStackModesSitWhereTheFieldZeroCountSteps) {
    const std::vector<Layer> layers = layered_stack(40);
    for (const Polarization p : {Polarization::TE, Polarization::TM}) {
        SCOPED_TRACE(name(p));
        const bool tm = p == Polarization::TM;
        const std::vector<GuidedMode> modes = ondulo::guided_modes(layers, omega_1550, p);
        const ondulo::ModeCounter counter(layers, omega_1550, p);
        const double lowest = std::nextafter(counter.light_line(), inf);
        ASSERT_EQ(modes.size(),
                  testing_support::sampled_zero_count(layers, omega_1550, tm, lowest));
        ASSERT_GE(modes.size(), 5u);
        auto zeros_at = [&](double beta) {
            return testing_support::sampled_zero_count(layers, omega_1550, tm, beta);
        };
        for (std::size_t m = 0; m < modes.size(); ++m) {
            const double beta = modes[m].beta;
            EXPECT_EQ(zeros_at(beta * (1 + 1e-12)), m) << "mode " << m;
            EXPECT_EQ(zeros_at(beta * (1 - 1e-12)), m + 1) << "mode " << m;
            EXPECT_NEAR(counter.end_angle(beta).radians(), (0.75 + static_cast<double>(m)) * pi,
                        1e-9)
                << "mode " << m;
        }
        ondulo::MultiLayer stack;
        stack.layers = layers;
        EXPECT_TRUE(contains_search(modes, ondulo::effective_indices(stack, omega_1550, p),
                                    omega_1550));
    }
}

// Behind a barrier that no field crosses, two equal guides hold each mode
// twice, and the two copies agree with the lone guide to within a few ulps.
TEST(GuidedModes, EqualGuidesBehindAnOpaqueBarrierHoldEachModeTwice) {
    const Layer clad{1.5, 1.0};
    const Layer core{2.0, 2.5};
    for (const Polarization p : {Polarization::TE, Polarization::TM}) {
        SCOPED_TRACE(name(p));
        const std::vector<GuidedMode> single = ondulo::guided_modes({clad, core, clad}, 2.0, p);
        const std::vector<GuidedMode> twice =
            ondulo::guided_modes({clad, core, {1.5, 1e20}, core, clad}, 2.0, p);
        ASSERT_GE(single.size(), 2u);
        ASSERT_EQ(twice.size(), 2 * single.size());
        for (std::size_t i = 0; i < twice.size(); ++i) {
            const double lone = single[i / 2].beta;
            EXPECT_NEAR(twice[i].beta, lone, 4.0 * ulp(lone)) << "entry " << i;
        }
    }
}

TEST(GuidedModes, StacksWithoutModesAndStacksRefused) {
    const struct {
        const char* name;
        std::vector<Layer> layers;
    } cases[] = {
        {"two half-spaces", {{1.5, 1.0}, {2.0, 1.0}}},
        {"equal indices", {{1.5, 1.0}, {1.5, 2.0}, {1.5, 1.0}}},
        {"anti-guide", {{2.0, 1.0}, {1.0, 2.0}, {2.0, 1.0}}},
        {"outer medium highest", {{1.0, 1.0}, {1.5, 2.0}, {2.0, 1.0}}},
        {"core of zero thickness", {{1.5, 1.0}, {2.0, 0.0}, {1.5, 1.0}}},
    };
    for (const auto& c : cases) {
        for (const Polarization p : {Polarization::TE, Polarization::TM}) {
            SCOPED_TRACE(::testing::Message() << c.name << ", " << name(p));
            EXPECT_TRUE(ondulo::guided_modes(c.layers, 1.0, p).empty());
        }
    }
    EXPECT_THROW(ondulo::guided_modes({{1.5, 1.0}}, 1.0, Polarization::TE),
                 ondulo::RefusedInput);
    // More modes than a 32-bit count holds, no layer alone holding 2^32 zeros.
    std::vector<Layer> many{{1.0, 1.0}};
    for (int i = 0; i < 3; ++i) many.push_back({1.5, 2e9 * pi / std::sqrt(1.25)});
    many.push_back({1.0, 1.0});
    EXPECT_THROW(ondulo::guided_modes(many, 1.0, Polarization::TE), ondulo::RefusedInput);
}

}  // namespace
