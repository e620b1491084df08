// Zeros of the dispersion function of lossy stacks in the complex plane: the
// surface plasmon of one metal-dielectric interface in closed form, the two
// plasmons of a thin metal film against their even and odd relations solved
// here with std::complex, two decoupled plasmons across a thick metal layer,
// lossless stacks against the real method, and the count against the roots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <optional>
#include <string>
#include <vector>

#include "argument_principle.hpp"
#include "complex_modes.hpp"
#include "guided_modes.hpp"
#include "helpers.hpp"

namespace {

using ondulo::Complex;
using ondulo::ComplexLayer;
using ondulo::ComplexModes;
using ondulo::ComplexRoot;
using ondulo::Polarization;
using ondulo::RootKind;
using cplx = std::complex<double>;

const double pi = std::acos(-1.0);
const double omega_1550 = 2.0 * pi / 1.55;
const Complex silver{0.145, 11.438};  // near 1.55 um: eps = n^2 about -130.8 + 3.3i

cplx as_std(Complex z) { return {z.re, z.im}; }

std::vector<ComplexRoot> of_kind(const ComplexModes& modes, RootKind kind) {
    std::vector<ComplexRoot> chosen;
    for (const ComplexRoot& root : modes.roots)
        if (root.kind == kind) chosen.push_back(root);
    return chosen;
}

std::int64_t total_multiplicity(const ComplexModes& modes) {
    std::int64_t total = 0;
    for (const ComplexRoot& root : modes.roots) total += root.multiplicity;
    return total;
}

ComplexModes search(const std::vector<ComplexLayer>& layers, Polarization p, bool exact = true) {
    const ondulo::ComplexDispersion d(layers, omega_1550, p);
    ondulo::ComplexSearchOptions options;
    options.exact_lossless = exact;
    return ondulo::complex_modes(layers, omega_1550, p, ondulo::default_region(d), {}, options);
}

cplx interface_plasmon(cplx e1, cplx e2) { return std::sqrt(e1 * e2 / (e1 + e2)); }

TEST(ComplexModes, OneInterfaceHasThePlasmonInClosedFormAndNoTEMode) {
    struct Case {
        Complex metal;
        double dielectric;
    };
    for (const Case& c : {Case{silver, 1.444}, Case{silver, 1.0}, Case{{0.05, 4.2}, 1.5}}) {
        const std::vector<ComplexLayer> stack{{c.metal, 1.0}, {{c.dielectric, 0.0}, 1.0}};
        const cplx expected = interface_plasmon(as_std(c.metal) * as_std(c.metal),
                                                cplx(c.dielectric * c.dielectric));
        const ComplexModes tm = search(stack, Polarization::TM);
        const auto guided = of_kind(tm, RootKind::guided);
        ASSERT_EQ(guided.size(), 1u) << c.dielectric;
        EXPECT_NEAR(guided[0].neff.re, expected.real(), 1e-13 * std::abs(expected));
        EXPECT_NEAR(guided[0].neff.im, expected.imag(), 1e-13 * std::abs(expected));
        EXPECT_EQ(total_multiplicity(tm), tm.zeros_in_region);
        const ComplexModes te = search(stack, Polarization::TE);
        EXPECT_TRUE(of_kind(te, RootKind::guided).empty());
        EXPECT_EQ(total_multiplicity(te), te.zeros_in_region);
    }
}

// The plasmons of a metal film of thickness t in a dielectric eps_d, with
// k = sqrt(neff^2 - eps) in each: tanh(k_m t w/2) = -(eps_m k_d)/(eps_d k_m)
// (Hy even) and coth for Hy odd, solved by Newton steps in neff followed from
// a thick film (the single-interface plasmon) down to t.
cplx film_plasmon(cplx eps_m, cplx eps_d, double t, double omega, bool even) {
    auto mismatch = [&](cplx neff, double thickness) {
        const cplx km = std::sqrt(neff * neff - eps_m);
        const cplx kd = std::sqrt(neff * neff - eps_d);
        const cplx th = std::tanh(km * omega * thickness / 2.0);
        const cplx rhs = -(eps_m * kd) / (eps_d * km);
        return even ? th - rhs : cplx(1.0) - th * rhs;
    };
    cplx neff = interface_plasmon(eps_m, eps_d);
    const int steps = 200;
    for (int s = 0; s <= steps; ++s) {
        const double thickness = 0.3 + (t - 0.3) * s / steps;
        for (int i = 0; i < 50; ++i) {
            const cplx h = 1e-7 * neff;
            const cplx f = mismatch(neff, thickness);
            const cplx df = (mismatch(neff + h, thickness) - mismatch(neff - h, thickness)) / (2.0 * h);
            const cplx step = f / df;
            neff -= step;
            if (std::abs(step) < 1e-15 * std::abs(neff)) break;
        }
    }
    return neff;
}

TEST(ComplexModes, ThinFilmHasTheEvenAndOddPlasmons) {
    const double eps_d = 1.444 * 1.444;
    const cplx eps_m = as_std(silver) * as_std(silver);
    for (double t : {0.01, 0.02, 0.05}) {
        const std::vector<ComplexLayer> stack{{{1.444, 0.0}, 1.0}, {silver, t}, {{1.444, 0.0}, 1.0}};
        const ComplexModes tm = search(stack, Polarization::TM);
        const auto guided = of_kind(tm, RootKind::guided);
        ASSERT_EQ(guided.size(), 2u) << t;
        EXPECT_EQ(total_multiplicity(tm), tm.zeros_in_region);
        for (bool even : {true, false}) {
            const cplx expected = film_plasmon(eps_m, eps_d, t, omega_1550, even);
            double closest = INFINITY;
            for (const ComplexRoot& root : guided) closest = std::min(closest, std::abs(as_std(root.neff) - expected));
            EXPECT_LT(closest, 1e-10 * std::abs(expected)) << t << (even ? " even" : " odd");
        }
    }
}

TEST(ComplexModes, ThickMetalSeparatesTwoInterfacePlasmons) {
    // 20 um of silver: the field falls by about e^{-930} across it; the scaled
    // function stays finite and each interface keeps its own plasmon. The
    // glass side's is slow in both media: guided. The air side's is slower
    // than light in air but faster than in glass, so it leaks into the glass
    // through the film, by e^{-1860}: it is leaky there, and the wave sent in
    // from the glass that the film does not reflect lies on top of it.
    const std::vector<ComplexLayer> stack{{{1.444, 0.0}, 1.0}, {silver, 20.0}, {{1.0, 0.0}, 1.0}};
    const ComplexModes tm = search(stack, Polarization::TM);
    const auto guided = of_kind(tm, RootKind::guided);
    const auto leaky = of_kind(tm, RootKind::leaky);
    const auto incoming = of_kind(tm, RootKind::incoming);
    ASSERT_EQ(guided.size(), 1u);
    ASSERT_EQ(leaky.size(), 1u);
    ASSERT_EQ(incoming.size(), 1u);
    const cplx eps_m = as_std(silver) * as_std(silver);
    const cplx glass = interface_plasmon(eps_m, 1.444 * 1.444);
    const cplx air = interface_plasmon(eps_m, 1.0);
    EXPECT_LT(std::abs(as_std(guided[0].neff) - glass), 1e-13);
    EXPECT_LT(std::abs(as_std(leaky[0].neff) - air), 1e-13);
    EXPECT_TRUE(leaky[0].radiates_first && !leaky[0].radiates_last);
    EXPECT_LT(std::abs(as_std(incoming[0].neff) - air), 1e-13);
    EXPECT_EQ(total_multiplicity(tm), tm.zeros_in_region);
}

TEST(ComplexModes, LosslessStacksGiveTheRealGuidedModes) {
    const std::vector<std::vector<ComplexLayer>> stacks{
        {{{1.444, 0}, 1}, {{3.476, 0}, 0.22}, {{1.0, 0}, 1}},
        {{{1.444, 0}, 1}, {{2.0, 0}, 1.5}, {{1.444, 0}, 1}},
        {{{1.0, 0}, 1}, {{3.47, 0}, 1.0}, {{1.444, 0}, 1}},
        {{{1.45, 0}, 1}, {{3.4, 0}, 0.1}, {{1.6, 0}, 0.3}, {{3.4, 0}, 0.12}, {{1.6, 0}, 0.25},
         {{3.4, 0}, 0.1}, {{1.45, 0}, 1}}};
    for (const auto& stack : stacks) {
        std::vector<ondulo::Layer> real;
        for (const ComplexLayer& layer : stack) real.push_back(ondulo::Layer{layer.n.re, layer.d});
        for (Polarization p : {Polarization::TE, Polarization::TM}) {
            const auto expected = ondulo::guided_modes(real, omega_1550, p);
            const ComplexModes raw = search(stack, p, false);
            const auto found = of_kind(raw, RootKind::guided);
            ASSERT_EQ(found.size(), expected.size());
            for (std::size_t m = 0; m < found.size(); ++m) {
                EXPECT_NEAR(found[m].neff.re, expected[m].neff, 1e-13 * expected[m].neff);
                EXPECT_NEAR(found[m].neff.im, 0.0, 1e-13);
            }
            EXPECT_EQ(total_multiplicity(raw), raw.zeros_in_region);
            // Leaky roots of a lossless stack lose power along z.
            for (const ComplexRoot& root : of_kind(raw, RootKind::leaky)) EXPECT_GT(root.beta.im, 0.0);
            const auto exact = of_kind(search(stack, p), RootKind::guided);
            ASSERT_EQ(exact.size(), expected.size());
            for (std::size_t m = 0; m < exact.size(); ++m) {
                EXPECT_EQ(exact[m].neff.re, expected[m].neff);
                EXPECT_EQ(exact[m].neff.im, 0.0);
            }
        }
    }
}

TEST(ComplexModes, CountOfSubregionsAddsUp) {
    // The count over a region equals the counts of its halves, wherever the
    // cut falls relative to roots on different sheets.
    const std::vector<ComplexLayer> stack{{{3.476, 0}, 1}, {{1.444, 0}, 1.0}, {{3.476, 0.001}, 0.22}, {{1.0, 0}, 1}};
    const ondulo::ComplexDispersion d(stack, omega_1550, Polarization::TE);
    ondulo::Interruption none;
    const ondulo::Region whole{1.5, 3.5, -0.05, 0.5};
    const auto all = ondulo::count_zeros(d, whole, none);
    for (double cut : {1.9, 2.5, 2.83, 3.1}) {
        const auto left = ondulo::count_zeros(d, {1.5, cut, -0.05, 0.5}, none);
        const auto right = ondulo::count_zeros(d, {cut, 3.5, -0.05, 0.5}, none);
        EXPECT_EQ(left.zeros + right.zeros, all.zeros) << cut;
        // Counted along the samples the whole region's count stored (and the
        // cut the left half stored), each lift of each half gives the count
        // it gives when traced afresh, for fewer new samples.
        ondulo::BoundarySamples samples;
        ondulo::count_zeros(d, whole, none, &samples);
        const auto left_again = ondulo::count_zeros(d, {1.5, cut, -0.05, 0.5}, none, &samples);
        const auto right_again = ondulo::count_zeros(d, {cut, 3.5, -0.05, 0.5}, none, &samples);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(left_again.zeros_of(i), left.zeros_of(i)) << cut << " lift " << i;
            EXPECT_EQ(right_again.zeros_of(i), right.zeros_of(i)) << cut << " lift " << i;
            EXPECT_EQ(left_again.lifts[i].closed, left.lifts[i].closed);
            EXPECT_EQ(right_again.lifts[i].closed, right.lifts[i].closed);
        }
        EXPECT_LT(left_again.evaluations + right_again.evaluations, left.evaluations + right.evaluations);
    }
    EXPECT_GT(all.zeros, 0);
}

TEST(ComplexModes, RefusesRegionsAndStacksItCannotTreat) {
    const std::vector<ComplexLayer> stack{{{1.444, 0}, 1}, {{3.476, 0.01}, 0.22}, {{1.0, 0}, 1}};
    EXPECT_THROW(ondulo::complex_modes(stack, omega_1550, Polarization::TE, {-1.0, 3.0, 0.0, 1.0}),
                 ondulo::RefusedInput);
    EXPECT_THROW(ondulo::complex_modes(stack, omega_1550, Polarization::TE, {2.0, 1.0, 0.0, 1.0}),
                 ondulo::RefusedInput);
    EXPECT_THROW(ondulo::complex_modes({{{1.0, 0}, 1}}, omega_1550, Polarization::TE, {1.0, 2.0, 0.0, 1.0}),
                 ondulo::RefusedInput);
    // A lossless guided mode on the lower edge.
    const std::vector<ComplexLayer> lossless{{{1.444, 0}, 1}, {{3.476, 0}, 0.22}, {{1.0, 0}, 1}};
    EXPECT_THROW(ondulo::complex_modes(lossless, omega_1550, Polarization::TE, {2.0, 3.0, 0.0, 1.0}),
                 ondulo::ZeroOnBoundary);
}

}  // namespace

namespace {

TEST(ComplexModes, GuidedOnlyLeavesImproperPartsAndFindsTheSameGuidedRoots) {
    // The search for guided modes alone starts from the modes of the stack
    // without its losses where they lead to every bound mode the count
    // holds, and subdivides where they do not (the plasmons of the silver
    // stacks, which the lossless stack lacks): in every case it must give
    // the guided roots of the search for all roots.
    std::vector<ComplexLayer> mirror;
    for (int i = 0; i < 20; ++i) {
        const bool outer = i == 0 || i == 19;
        mirror.push_back({{outer ? 1.45 : (i % 2 ? 3.4 : 1.6), outer ? 0.0 : 0.001}, 0.05 + 0.01 * (i % 7)});
    }
    struct Case {
        const char* name;
        std::vector<ComplexLayer> stack;
    };
    const std::vector<Case> cases{
        {"lossy mirror", mirror},
        {"unequal outer media", {{{1.444, 0}, 1}, {{3.476, 0.002}, 0.6}, {{2.0, 0.001}, 0.3}, {{1.0, 0}, 1}}},
        {"strong loss", {{{1.444, 0}, 1}, {{3.476, 0.3}, 0.5}, {{1.444, 0}, 1}}},
        {"gain", {{{1.444, 0}, 1}, {{3.476, -0.01}, 0.4}, {{1.444, 0}, 1}}},
        {"silver film", {{{1.444, 0}, 1}, {silver, 0.02}, {{1.444, 0}, 1}}},
        {"silver beside silicon", {{{1.444, 0}, 1}, {silver, 0.05}, {{3.476, 0.0}, 0.3}, {{1.444, 0}, 1}}},
        {"lossless", {{{1.444, 0}, 1}, {{3.476, 0}, 0.6}, {{1.444, 0}, 1}}},
    };
    for (const Case& c : cases) {
        for (Polarization p : {Polarization::TE, Polarization::TM}) {
            SCOPED_TRACE(std::string(c.name) + (p == Polarization::TE ? " TE" : " TM"));
            const ondulo::ComplexDispersion d(c.stack, omega_1550, p);
            const ondulo::Region region = ondulo::default_region(d);
            const ComplexModes all = ondulo::complex_modes(c.stack, omega_1550, p, region);
            ondulo::ComplexSearchOptions options;
            options.guided_only = true;
            const ComplexModes guided = ondulo::complex_modes(c.stack, omega_1550, p, region, {}, options);
            EXPECT_EQ(all.improper_not_located, 0);
            EXPECT_EQ(guided.zeros_in_region, all.zeros_in_region);
            EXPECT_EQ(total_multiplicity(guided) + guided.improper_not_located, guided.zeros_in_region);
            if (c.name == std::string("lossy mirror")) {
                EXPECT_GT(guided.improper_not_located, 0);
            }
            const auto expected = of_kind(all, RootKind::guided);
            const auto found = of_kind(guided, RootKind::guided);
            ASSERT_EQ(found.size(), expected.size());
            for (std::size_t m = 0; m < found.size(); ++m)
                EXPECT_LT(std::abs(as_std(found[m].neff) - as_std(expected[m].neff)),
                          1e-12 * std::abs(as_std(expected[m].neff)));
        }
    }
}

TEST(ComplexModes, BranchCurveOfAnOuterMedium) {
    // Where neff^2 - n^2 is real and not positive: the real segment (0, n]
    // for a real n, the hyperbola Re*Im = Re n * Im n from n towards the
    // imaginary axis otherwise.
    struct Case {
        Complex n;
        ondulo::Region region;
        bool meets;
    };
    const Case cases[] = {
        {{1.45, 0.0}, {1.0, 2.0, -0.1, 0.1}, true},
        {{1.45, 0.0}, {1.0, 2.0, 0.01, 0.1}, false},
        {{1.45, 0.0}, {1.5, 2.0, -0.1, 0.1}, false},
        {{1.0, 0.5}, {0.4, 0.6, 0.7, 1.0}, true},    // y = 0.5/x in [0.83, 1.25]
        {{1.0, 0.5}, {0.4, 0.6, 1.3, 2.0}, false},
        {{1.0, 0.5}, {1.1, 2.0, 0.0, 1.0}, false},   // right of n
        {{0.145, 11.438}, {0.5, 3.0, 0.0, 3.3}, false},  // the curve stays at Re neff <= 0.145
        {{0.145, 11.438}, {0.1, 3.0, 0.0, 12.0}, true},
        {{0.145, 11.438}, {0.1, 3.0, 0.0, 11.0}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ondulo::meets_branch_curve(c.n, c.region), c.meets) << c.n;
        // The curve traced point by point: neff = sqrt(n^2 - t), t >= 0.
        bool traced = false;
        const cplx n = as_std(c.n);
        for (int i = 0; i <= 200000 && !traced; ++i) {
            const cplx neff = std::sqrt(n * n - cplx(1e-4 * i * i / 1000.0));
            traced = neff.real() >= c.region.re_min && neff.real() <= c.region.re_max &&
                     neff.imag() >= c.region.im_min && neff.imag() <= c.region.im_max;
        }
        EXPECT_EQ(traced, c.meets) << c.n;
    }
}

}  // namespace

namespace {

TEST(ComplexModes, TightTERegionHoldsEveryBoundMode) {
    // Lossy and gain layers: the bound TE modes of the full default region
    // all lie in the one for guided TE modes only.
    const std::vector<std::vector<ComplexLayer>> stacks{
        {{{1.444, 0.0}, 1}, {{3.476, 0.05}, 0.3}, {{2.0, -0.02}, 0.4}, {{1.0, 0.0}, 1}},
        {{{1.444, 0.01}, 1}, {{3.476, 0.3}, 0.5}, {{1.444, 0.0}, 1}},
        {{{1.444, 0.0}, 1}, {silver, 0.05}, {{3.476, 0.0}, 0.3}, {{1.444, 0.0}, 1}},
    };
    for (const auto& stack : stacks) {
        const ondulo::ComplexDispersion d(stack, omega_1550, Polarization::TE);
        const auto all = of_kind(search(stack, Polarization::TE), RootKind::guided);
        ondulo::ComplexSearchOptions options;
        options.guided_only = true;
        const ondulo::Region tight = ondulo::default_region(d, true);
        EXPECT_LT(tight.im_max, ondulo::default_region(d).im_max);
        const ComplexModes found = ondulo::complex_modes(stack, omega_1550, Polarization::TE, tight, {}, options);
        const auto guided = of_kind(found, RootKind::guided);
        ASSERT_EQ(guided.size(), all.size());
        ASSERT_FALSE(all.empty());
        for (std::size_t m = 0; m < all.size(); ++m)
            EXPECT_LT(std::abs(as_std(guided[m].neff) - as_std(all[m].neff)), 1e-12);
    }
}

}  // namespace

namespace {

// The stack on which a large part's secant steps once stood still at its
// centre, through the silver film, and took it for a root.
const std::vector<ComplexLayer> silver_in_silicon{{{3.2306909483539816, 0.0}, 1.0},
                                                  {{3.22708182694003, 0.00027043291392066135}, 1.143119},
                                                  {silver, 0.079939},
                                                  {{2.1537388909818023, 0.0}, 0.75829},
                                                  {{3.0281065471090853, 0.05460162719423909}, 1.0}};
const double silver_in_silicon_omega = 10.08010211216239;
const cplx silver_in_silicon_mode{3.3636592845193378781, 0.0039927538825518766214};

TEST(ComplexModes, CountRoundAPointFindsOnlyZeros) {
    // The plasmon of one interface is a zero on the sheets where
    // g_metal/eps_metal + g/eps = 0 (both signs proper, or both improper),
    // and not on the other two; a point beside it, or the centre where the
    // steps once stood, holds none.
    const std::vector<ComplexLayer> interface{{silver, 1.0}, {{1.444, 0.0}, 1.0}};
    const cplx plasmon = interface_plasmon(as_std(silver) * as_std(silver), cplx(1.444 * 1.444));
    struct Case {
        const char* name;
        std::vector<ComplexLayer> stack;
        double omega;
        cplx neff;
        double first_sign;
        double last_sign;
        std::int64_t zeros;
    };
    const std::vector<Case> cases{
        {"plasmon, proper", interface, omega_1550, plasmon, 1, 1, 1},
        {"plasmon, both improper", interface, omega_1550, plasmon, -1, -1, 1},
        {"plasmon, first improper", interface, omega_1550, plasmon, -1, 1, 0},
        {"plasmon, last improper", interface, omega_1550, plasmon, 1, -1, 0},
        {"beside the plasmon", interface, omega_1550, plasmon + cplx(1e-4, 1e-4), 1, 1, 0},
        {"mode behind silver", silver_in_silicon, silver_in_silicon_omega, silver_in_silicon_mode, 1, 1, 1},
        {"centre of the part", silver_in_silicon, silver_in_silicon_omega, {7.39713656078579, 0.140008}, 1, 1,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ondulo::ComplexDispersion d(c.stack, c.omega, Polarization::TM);
        const Complex neff{c.neff.real(), c.neff.imag()};
        const Complex square = neff * neff;
        const ondulo::OuterRoots roots{
            ondulo::csqrt(d.first_radicand(square)) * ondulo::from_real(c.first_sign),
            ondulo::csqrt(d.last_radicand(square)) * ondulo::from_real(c.last_sign)};
        ondulo::Interruption none;
        std::uint64_t evaluations = 0;
        const auto zeros = ondulo::zeros_near(d, neff, roots, 0.0, none, evaluations);
        ASSERT_TRUE(zeros.has_value());
        EXPECT_EQ(*zeros, c.zeros);
        EXPECT_GT(evaluations, 0u);
    }
}

TEST(ComplexModes, EveryRootBehindAMetalFilmIsAZero) {
    // Guided modes only and every kind, over a region whose right part's
    // centre the steps once returned: the mode behind the film is found,
    // and every root is confirmed by a count of its own, on its sheet.
    const ondulo::Region region{1.5141764567, 11.553542806867284, -0.020031, 0.300047};
    const ondulo::ComplexDispersion d(silver_in_silicon, silver_in_silicon_omega, Polarization::TM);
    for (bool guided_only : {true, false}) {
        SCOPED_TRACE(guided_only ? "guided only" : "every kind");
        ondulo::ComplexSearchOptions options;
        options.guided_only = guided_only;
        const ComplexModes modes = ondulo::complex_modes(silver_in_silicon, silver_in_silicon_omega,
                                                         Polarization::TM, region, {}, options);
        EXPECT_EQ(total_multiplicity(modes) + modes.improper_not_located, modes.zeros_in_region);
        double nearest = INFINITY;
        for (const ComplexRoot& root : of_kind(modes, RootKind::guided))
            nearest = std::min(nearest, std::abs(as_std(root.neff) - silver_in_silicon_mode));
        EXPECT_LT(nearest, 1e-13 * std::abs(silver_in_silicon_mode));
        for (const ComplexRoot& root : modes.roots) {
            ondulo::Interruption none;
            std::uint64_t evaluations = 0;
            EXPECT_EQ(ondulo::zeros_near(d, root.neff, root.roots, 0.0, none, evaluations),
                      std::optional<std::int64_t>(root.multiplicity))
                << root.neff;
        }
    }
}

}  // namespace

namespace {

TEST(ComplexModes, TwinCoresGiveBothSupermodesOrOneDoubleRoot) {
    // Two lossy silicon cores across a glass gap: at 2 um (TE) the
    // supermodes are 1.8e-9 apart, a coupling below the rounding of f
    // carried across the stack, which no cut separates; at 3 um (TM) 1.7e-8
    // apart; at 2.5 um (TE) 1.3e-11, closer than the resolution: one root of
    // multiplicity 2 at their mean. Values from Newton steps at 60 digits.
    struct Case {
        double gap;
        Polarization polarization;
        std::vector<cplx> expected;
    };
    const std::vector<Case> cases{
        {2.0, Polarization::TE,
         {{2.8477822439520076, 9.8902260302749705e-5}, {2.8477822421228766, 9.8902262008041956e-5}}},
        {3.0, Polarization::TM,
         {{2.0533196835316801, 7.4068648997411312e-5}, {2.0533196666963702, 7.4068670306403807e-5}}},
        {2.5, Polarization::TE, {{2.8477822430374421, 9.8902261155395815e-5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap);
        const Complex core{3.476, 1e-4};
        const std::vector<ComplexLayer> stack{
            {{1.444, 0}, 1}, {core, 0.22}, {{1.444, 0}, c.gap}, {core, 0.22}, {{1.444, 0}, 1}};
        const ondulo::ComplexDispersion d(stack, omega_1550, c.polarization);
        ondulo::ComplexSearchOptions options;
        options.guided_only = true;
        const ComplexModes modes = ondulo::complex_modes(stack, omega_1550, c.polarization,
                                                         ondulo::default_region(d, true), {}, options);
        EXPECT_EQ(total_multiplicity(modes) + modes.improper_not_located, modes.zeros_in_region);
        std::vector<ComplexRoot> pair;
        for (const ComplexRoot& root : of_kind(modes, RootKind::guided))
            if (std::abs(as_std(root.neff) - c.expected[0]) < 1e-7) pair.push_back(root);
        ASSERT_EQ(pair.size(), c.expected.size());
        for (std::size_t j = 0; j < pair.size(); ++j) {
            EXPECT_EQ(pair[j].multiplicity, 3 - c.expected.size());
            EXPECT_LT(std::abs(as_std(pair[j].neff) - c.expected[j]), 1e-14 * std::abs(c.expected[j]));
        }
    }
}

}  // namespace
