// Guided modes of layers with diagonal permittivity tensors: equal components
// give the isotropic stack's modes bit for bit, TE sees n_y alone, a TM layer
// counts as the isotropic layer it maps to, and bad components are refused
// with the component named.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "errors.hpp"
#include "guided_modes.hpp"
#include "mode_count.hpp"

namespace {

using ondulo::DiagonalLayer;
using ondulo::GuidedMode;
using ondulo::Layer;
using ondulo::Polarization;

const double omega_1550 = 2.0 * std::acos(-1.0) / 1.55;

std::vector<double> betas_of(const std::vector<GuidedMode>& modes) {
    std::vector<double> betas;
    for (const GuidedMode& mode : modes) betas.push_back(mode.beta);
    return betas;
}

std::vector<DiagonalLayer> as_tensors(const std::vector<Layer>& layers) {
    std::vector<DiagonalLayer> tensors;
    for (const Layer& layer : layers) tensors.emplace_back(layer.n, layer.n, layer.n, layer.d);
    return tensors;
}

TEST(DiagonalGuidedModes, EqualComponentsGiveTheIsotropicModesBitForBit) {
    const std::vector<std::vector<Layer>> stacks = {
        {{1.444, 1.0}, {3.476, 0.22}, {1.0, 1.0}},
        {{1.0, 1.0}, {3.47, 5.0}, {1.444, 1.0}},
        {{1.45, 1.0}, {3.4, 0.3}, {1.6, 0.5}, {3.4, 0.3}, {1.6, 0.7}, {1.45, 1.0}},
        {{1.0, 1.0}, {2.0, 0.0}, {1.9, 40.0}, {1.2, 1.0}},
    };
    for (const auto& stack : stacks) {
        for (Polarization polarization : {Polarization::TE, Polarization::TM}) {
            const auto isotropic = betas_of(ondulo::guided_modes(stack, omega_1550, polarization));
            const auto tensor =
                betas_of(ondulo::guided_modes(as_tensors(stack), omega_1550, polarization));
            ASSERT_FALSE(isotropic.empty());
            EXPECT_EQ(tensor, isotropic);
        }
    }
}

TEST(DiagonalGuidedModes, TeSeesNyAndTmTheLayerItMapsTo) {
    // TE ignores nx and nz and equals the isotropic stack of ny; TM ignores
    // ny and does depend on nx and nz (their values against the closed form
    // of a uniaxial slab are checked from Python, in mpmath).
    const std::vector<DiagonalLayer> a = {
        {1.444, 1.444, 1.444, 1.0}, {2.1, 2.3, 1.9, 0.8}, {1.0, 1.0, 1.0, 1.0}};
    const std::vector<DiagonalLayer> other_x_z = {
        {1.444, 1.444, 1.444, 1.0}, {2.5, 2.3, 1.7, 0.8}, {1.0, 1.0, 1.0, 1.0}};
    const std::vector<DiagonalLayer> other_y = {
        {1.444, 1.444, 1.444, 1.0}, {2.1, 2.0, 1.9, 0.8}, {1.0, 1.0, 1.0, 1.0}};
    const std::vector<Layer> te_alone = {{1.444, 1.0}, {2.3, 0.8}, {1.0, 1.0}};
    EXPECT_EQ(betas_of(ondulo::guided_modes(a, omega_1550, Polarization::TE)),
              betas_of(ondulo::guided_modes(te_alone, omega_1550, Polarization::TE)));
    EXPECT_EQ(betas_of(ondulo::guided_modes(a, omega_1550, Polarization::TE)),
              betas_of(ondulo::guided_modes(other_x_z, omega_1550, Polarization::TE)));
    EXPECT_EQ(betas_of(ondulo::guided_modes(a, omega_1550, Polarization::TM)),
              betas_of(ondulo::guided_modes(other_y, omega_1550, Polarization::TM)));
    EXPECT_NE(betas_of(ondulo::guided_modes(a, omega_1550, Polarization::TM)),
              betas_of(ondulo::guided_modes(other_x_z, omega_1550, Polarization::TM)));
}

TEST(DiagonalGuidedModes, BadComponentsAreRefusedByName) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        DiagonalLayer core;
        const char* text;
    };
    const std::vector<Case> cases = {
        {{0.0, 2.0, 2.0, 1.0}, "index nx of layer 1"},
        {{2.0, nan, 2.0, 1.0}, "index ny of layer 1"},
        {{2.0, 2.0, 1e51, 1.0}, "index nz of layer 1"},
        {{2.0, 2.0, 2.0, -1.0}, "thickness of inner layer 1"},
        {{1e-10, 2.0, 1e10, 1e300}, "times nz/nx must be finite"},
    };
    for (const Case& c : cases) {
        const std::vector<DiagonalLayer> stack = {{1.0, 1.0, 1.0, 1.0}, c.core, {1.0, 1.0, 1.0, 1.0}};
        try {
            ondulo::guided_modes(stack, omega_1550, Polarization::TM);
            ADD_FAILURE() << c.text;
        } catch (const ondulo::RefusedInput& error) {
            EXPECT_NE(std::string(error.what()).find(c.text), std::string::npos) << error.what();
        }
    }
}

}  // namespace
