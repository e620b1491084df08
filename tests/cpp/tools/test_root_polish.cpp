// Very small losses of located roots, against physics that this code does not
// compute: the exponential law of tunnelling through a barrier, and the
// first-order loss of a slab from its lossless field's fractions of |Ey|^2
// in closed form.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "complex_modes.hpp"
#include "guided_modes.hpp"
#include "helpers.hpp"
#include "layer.hpp"
#include "root_polish.hpp"

namespace {

using ondulo::Complex;
using ondulo::ComplexLayer;
using ondulo::ComplexModes;
using ondulo::ComplexRoot;
using ondulo::Polarization;
using ondulo::RootKind;

const double pi = std::acos(-1.0);
const double omega = 2.0 * pi / 1.55;
const double silicon = 3.476;
const double oxide = 1.444;

// The single root in a region, which the count must confirm.
ComplexRoot only_root(const std::vector<ComplexLayer>& layers, Polarization p, const ondulo::Region& region) {
    const ComplexModes modes = ondulo::complex_modes(layers, omega, p, region);
    EXPECT_EQ(modes.zeros_in_region, 1);
    EXPECT_EQ(modes.roots.size(), 1u);
    return modes.roots.empty() ? ComplexRoot{} : modes.roots.front();
}

// The one root of a kind in a region, where the count holds every root found.
ComplexRoot one_of_kind(const std::vector<ComplexLayer>& layers, Polarization p, const ondulo::Region& region,
                        RootKind kind) {
    const ComplexModes modes = ondulo::complex_modes(layers, omega, p, region);
    EXPECT_EQ(static_cast<std::size_t>(modes.zeros_in_region), modes.roots.size());
    std::vector<ComplexRoot> chosen;
    for (const ComplexRoot& root : modes.roots)
        if (root.kind == kind) chosen.push_back(root);
    EXPECT_EQ(chosen.size(), 1u);
    return chosen.empty() ? ComplexRoot{} : chosen.front();
}

// A silicon film on an oxide barrier over a silicon substrate: the mode of the
// film leaks through the barrier into the substrate, with Im neff ~
// exp(-2 gamma t), gamma = omega sqrt(neff^2 - n_oxide^2). Over the oxides
// of each row Im neff falls from about 1e-8 to below 1e-24 (TM0, less
// confined, over a thicker barrier) or, far beyond any use, from 1e-35 to
// 1e-104; each step of the barrier must give the slope -2 gamma, and every
// root must stay leaky (the region also holds the incoming-wave root at the
// conjugate neff).
TEST(RootPolish, LeakageThroughABarrierFallsExactlyExponentially) {
    struct Case {
        Polarization polarization;
        double first_box;
        double step;
        int boxes;
    };
    for (const Case& c : {Case{Polarization::TE, 0.9, 0.25, 9}, Case{Polarization::TM, 1.6, 0.5, 9},
                          Case{Polarization::TE, 4.0, 4.0, 3}}) {
        const Polarization p = c.polarization;
        const double bound = ondulo::guided_modes({{oxide, 1.0}, {silicon, 0.22}, {1.0, 1.0}}, omega, p)[0].neff;
        const ondulo::Region region{bound - 0.05, bound + 0.05, -1e-3, 0.05};
        std::vector<double> boxes;
        std::vector<ComplexRoot> roots;
        for (int i = 0; i < c.boxes; ++i) {
            const double box = c.first_box + c.step * i;
            boxes.push_back(box);
            roots.push_back(one_of_kind({{{silicon, 0.0}, 1.0}, {{oxide, 0.0}, box}, {{silicon, 0.0}, 0.22},
                                         {{1.0, 0.0}, 1.0}},
                                        p, region, RootKind::leaky));
        }
        for (std::size_t i = 0; i < roots.size(); ++i) {
            SCOPED_TRACE(testing::Message() << (p == Polarization::TE ? "TE" : "TM") << " box " << boxes[i]
                                            << " neff " << roots[i].neff);
            EXPECT_TRUE(roots[i].radiates_first);
            EXPECT_FALSE(roots[i].radiates_last);
            EXPECT_GT(roots[i].neff.im, 0.0);
            // The leak hardly moves the mode of the film on an infinite oxide.
            EXPECT_NEAR(roots[i].neff.re, bound, 10.0 * roots[i].neff.im + 1e-12);
            if (i == 0) continue;
            const double gamma = omega * std::sqrt(roots[i].neff.re * roots[i].neff.re - oxide * oxide);
            const double slope =
                std::log(roots[i].neff.im / roots[i - 1].neff.im) / (boxes[i] - boxes[i - 1]);
            // 2e-4 gamma in the slope is a relative error of Im neff of at
            // most 1e-4 * step; the imaginary part known to 1e-16 |neff| would
            // miss it by many powers of ten below Im neff ~ 1e-15.
            EXPECT_NEAR(slope, -2.0 * gamma, 2e-4 * gamma);
        }
        EXPECT_LT(roots.front().neff.im, 1e-7);
        EXPECT_LT(roots.back().neff.im, 1e-24);
    }
}

// The lossless symmetric slab's TE0 field: cos(kx x) in the core, the
// evanescent tails outside; neff from the even relation by bisection.
struct SlabFractions {
    double neff;
    double core;      // fraction of the integral of Ey^2 in the core
    double cladding;  // in each cladding
};

SlabFractions symmetric_slab_te0(double core, double cladding, double width) {
    auto relation = [&](double neff) {
        const double kx = omega * std::sqrt(core * core - neff * neff);
        const double gamma = omega * std::sqrt(neff * neff - cladding * cladding);
        return kx * std::sin(kx * width / 2) - gamma * std::cos(kx * width / 2);
    };
    // TE0 lies where kx * width / 2 < pi / 2.
    double lo = std::max(cladding, std::sqrt(core * core - std::pow(pi / (omega * width), 2))) + 1e-12;
    double hi = core - 1e-12;
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        (relation(mid) < 0.0 ? hi : lo) = mid;
    }
    const double neff = 0.5 * (lo + hi);
    const double kx = omega * std::sqrt(core * core - neff * neff);
    const double gamma = omega * std::sqrt(neff * neff - cladding * cladding);
    const double inside = width / 2 + std::sin(kx * width) / (2 * kx);
    const double tail = std::pow(std::cos(kx * width / 2), 2) / (2 * gamma);
    const double total = inside + 2 * tail;
    return {neff, inside / total, tail / total};
}

// First order for TE: 2 neff Im neff = sum_j Im(n_j^2) Gamma_j, so with
// n_j = n'_j + i n''_j, Im neff = sum_j Gamma_j n'_j n''_j / neff; the second
// order is (n'')^2, far below the rounding for these losses.
TEST(RootPolish, TinyAbsorptionMatchesFirstOrderPerturbation) {
    const double core = silicon;
    const double cladding = oxide;
    const double width = 0.3;
    const SlabFractions slab = symmetric_slab_te0(core, cladding, width);
    struct Case {
        double core_loss;
        double cladding_loss;
    };
    for (const Case& c : {Case{1e-14, 0.0}, Case{1e-17, 0.0}, Case{1e-20, 0.0}, Case{0.0, 1e-16},
                          Case{3e-19, 1e-20}}) {
        SCOPED_TRACE(testing::Message() << "core n'' " << c.core_loss << ", cladding n'' " << c.cladding_loss);
        const std::vector<ComplexLayer> layers{{{cladding, c.cladding_loss}, 1.0},
                                               {{core, c.core_loss}, width},
                                               {{cladding, c.cladding_loss}, 1.0}};
        const ComplexRoot root =
            only_root(layers, Polarization::TE, {slab.neff - 0.05, slab.neff + 0.05, -1e-3, 1e-3});
        const double expected =
            (slab.core * core * c.core_loss + 2 * slab.cladding * cladding * c.cladding_loss) / slab.neff;
        EXPECT_EQ(root.kind, RootKind::guided);
        EXPECT_NEAR(root.neff.re, slab.neff, 1e-12);
        EXPECT_NEAR(root.neff.im, expected, 1e-8 * expected);
    }
}

// The function the steps use vanishes where the search's does: at a located
// root of a stack with a barrier, a lossy layer and unequal outer media, G
// from the barrier and G across the whole stack (no barrier) both are zero to
// rounding next to their size a small step away.
TEST(RootPolish, MatchingInTheBarrierAndAcrossTheStackAgree) {
    const std::vector<ComplexLayer> layers{{{silicon, 0.0}, 1.0},
                                           {{oxide, 0.0}, 0.6},
                                           {{silicon, 0.01}, 0.22},
                                           {{1.2, 0.0}, 0.4},
                                           {{1.0, 0.0}, 1.0}};
    const ComplexModes modes = ondulo::complex_modes(layers, omega, Polarization::TM, {1.5, 3.4, -1e-3, 0.05});
    ASSERT_FALSE(modes.roots.empty());
    const ondulo::RootPolish polish(layers, omega, Polarization::TM);
    bool matched_in_barrier = false;
    for (const ComplexRoot& root : modes.roots) {
        const std::size_t barrier = polish.barrier_at(root.neff);
        matched_in_barrier = matched_in_barrier || barrier == 1;
        for (std::size_t where : {barrier, std::size_t{0}}) {
            const auto size = [&](Complex neff) {
                const ondulo::ScaledComplex g = polish.value(neff, polish.roots_at(neff, root.roots), where);
                return std::log(std::hypot(g.value.re, g.value.im)) + g.exponent;
            };
            EXPECT_LT(size(root.neff), size(root.neff + Complex{1e-6, 0.0}) - std::log(1e6))
                << "root " << root.neff << " matched in layer " << where;
        }
    }
    EXPECT_TRUE(matched_in_barrier);
}

}  // namespace
