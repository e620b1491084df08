// The derivatives of a mode's propagation constant: the jet arithmetic
// against Taylor series known in closed form, the Stumpff functions against
// their termwise differentiated series, and d^k beta/d omega^k of symmetric
// slabs against differences of the closed-form dispersion relation solved
// by bisection (with Richardson's extrapolation), the field-integral group
// index, a layer split in two, and the inputs it refuses.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <functional>
#include <vector>

#include "errors.hpp"
#include "mode_dispersion.hpp"
#include "mode_profile.hpp"
#include "taylor_jet.hpp"

namespace {

using ondulo::Jet;
using ondulo::Layer;
using ondulo::Polarization;
using ondulo::WavelengthDerivatives;

const double pi = std::acos(-1.0);

struct JetCase {
    const char* name;
    std::function<Jet()> evaluate;
    std::array<double, 4> expected;
};

TEST(TaylorJet, ArithmeticGivesTheTaylorCoefficients) {
    const double a = 0.7;
    // f(a + t + t^2) = f + f' t + (f' + f''/2) t^2 + (f'' + f'''/6) t^3.
    const Jet inner = Jet::variable(a) + Jet{{0.0, 0.0, 1.0, 0.0}};
    const std::vector<JetCase> cases = {
        {"(1+t)(2-3t)", [] { return (Jet::variable(1.0)) * (Jet::constant(5.0) - 3.0 * Jet::variable(1.0)); },
         {2.0, -1.0, -3.0, 0.0}},
        {"1/(1-t)", [] { return reciprocal(Jet::constant(2.0) - Jet::variable(1.0)); }, {1.0, 1.0, 1.0, 1.0}},
        {"sqrt(1+t)", [] { return sqrt(Jet::variable(1.0)); }, {1.0, 0.5, -0.125, 0.0625}},
        {"sqrt(4+t)", [] { return sqrt(Jet::variable(4.0)); }, {2.0, 0.25, -1.0 / 64.0, 1.0 / 512.0}},
        {"t/(1+t)", [] { return (Jet::variable(1.0) - Jet::constant(1.0)) / Jet::variable(1.0); },
         {0.0, 1.0, -1.0, 1.0}},
        {"cos(a+t+t^2)",
         [&] { return ondulo::compose({std::cos(a), -std::sin(a), -std::cos(a), std::sin(a)}, inner); },
         {std::cos(a), -std::sin(a), -std::sin(a) - std::cos(a) / 2.0,
          -std::cos(a) + std::sin(a) / 6.0}},
        {"-(2 t^3)", [] { return -(2.0 * (Jet::variable(0.0) * Jet::variable(0.0) * Jet::variable(0.0))); },
         {0.0, 0.0, 0.0, -2.0}},
    };
    for (const JetCase& c : cases) {
        const Jet value = c.evaluate();
        for (std::size_t k = 0; k < 4; ++k)
            EXPECT_NEAR(value.c[k], c.expected[k], 1e-15) << c.name << ", coefficient " << k;
    }
}

// d^m/dx^m of sum_i (-x)^i/(k + 2i)!, summed term by term, and the sum of
// the terms' magnitudes (the scale of its rounding).
std::array<double, 2> stumpff_series(unsigned k, unsigned m, double x) {
    double sum = 0.0;
    double magnitude = 0.0;
    for (unsigned i = m; i < 80; ++i) {
        double term = (i % 2 == 0) ? 1.0 : -1.0;
        for (unsigned j = 0; j < m; ++j) term *= static_cast<double>(i - j);
        for (unsigned j = 0; j < i - m; ++j) term *= x;
        for (unsigned j = 2; j <= k + 2 * i; ++j) term /= static_cast<double>(j);
        sum += term;
        magnitude += std::fabs(term);
    }
    return {sum, magnitude};
}

TEST(Stumpff, DerivativesMatchTheTermwiseSeriesOnBothSidesOfTheSwitch) {
    for (unsigned k = 0; k <= 1; ++k)
        for (double x : {-30.0, -5.0, -4.0, -3.999, -0.25, 0.0, 1e-9, 0.5, 3.999, 4.0, 4.001, 12.0, 30.0}) {
            const std::array<double, 4> got = ondulo::stumpff_derivatives(k, x);
            for (unsigned m = 0; m < 4; ++m) {
                const std::array<double, 2> series = stumpff_series(k, m, x);
                EXPECT_NEAR(got[m], series[0], 1e-13 * series[1])
                    << "c_" << k << " derivative " << m << " at x = " << x;
            }
        }
    // Complex arguments, against the same series in complex arithmetic.
    for (unsigned k = 0; k <= 1; ++k)
        for (const ondulo::Complex x : {ondulo::Complex{3.0, 0.5}, ondulo::Complex{-2.0, 3.5},
                                         ondulo::Complex{6.0, 0.3}, ondulo::Complex{-9.0, -4.0},
                                         ondulo::Complex{20.0, 2.0}}) {
            const std::array<ondulo::Complex, 4> got = ondulo::stumpff_derivatives(k, x);
            for (unsigned m = 0; m < 4; ++m) {
                std::complex<double> sum = 0.0;
                double magnitude = 0.0;
                const std::complex<double> z{x.re, x.im};
                for (unsigned i = m; i < 80; ++i) {
                    std::complex<double> term = (i % 2 == 0) ? 1.0 : -1.0;
                    for (unsigned j = 0; j < m; ++j) term *= static_cast<double>(i - j);
                    for (unsigned j = 0; j < i - m; ++j) term *= z;
                    for (unsigned j = 2; j <= k + 2 * i; ++j) term /= static_cast<double>(j);
                    sum += term;
                    magnitude += std::abs(term);
                }
                EXPECT_NEAR(got[m].re, sum.real(), 1e-13 * magnitude) << "c_" << k << "^(" << m << ")";
                EXPECT_NEAR(got[m].im, sum.imag(), 1e-13 * magnitude) << "c_" << k << "^(" << m << ")";
            }
        }
    // The closed forms themselves.
    const double x = 9.0;
    EXPECT_NEAR(ondulo::stumpff_derivatives(0, x)[0], std::cos(3.0), 1e-15);
    EXPECT_NEAR(ondulo::stumpff_derivatives(1, x)[0], std::sin(3.0) / 3.0, 1e-15);
    EXPECT_NEAR(ondulo::stumpff_derivatives(0, -x)[0], std::cosh(3.0), 1e-13);
    EXPECT_NEAR(ondulo::stumpff_derivatives(0, x)[1], -std::sin(3.0) / 6.0, 1e-15);
}

// A symmetric slab: core index n1(lambda), cladding n2, thickness d. The even
// modes' relation: kappa*tan(kappa*d/2) = gamma * r with r = 1 (TE) or
// n1^2/n2^2 (TM); the fundamental mode has kappa*d/2 in (0, pi/2).
struct Slab {
    std::function<double(double)> core;  // n1 of the wavelength
    std::function<WavelengthDerivatives(double)> core_derivatives;
    double cladding;
    double d;
    Polarization polarization;

    double beta(double omega) const {
        const double n1 = core(2.0 * pi / omega);
        const double n2 = cladding;
        const double ratio = polarization == Polarization::TM ? (n1 * n1) / (n2 * n2) : 1.0;
        const auto relation = [&](double b) {
            const double kappa = std::sqrt(n1 * n1 * omega * omega - b * b);
            const double gamma = std::sqrt(b * b - n2 * n2 * omega * omega);
            return kappa * std::tan(kappa * d / 2.0) - ratio * gamma;
        };
        // kappa*d/2 < pi/2 and beta > n2 omega bound the fundamental mode.
        double low = std::sqrt(std::fmax(n2 * n2 * omega * omega,
                                         n1 * n1 * omega * omega - (pi / d) * (pi / d)));
        double high = n1 * omega;
        for (int i = 0; i < 200; ++i) {
            const double middle = 0.5 * (low + high);
            if (middle <= low || middle >= high) break;
            if (relation(middle) > 0.0) low = middle; else high = middle;
        }
        return 0.5 * (low + high);
    }

    std::vector<Layer> layers(double omega) const {
        return {{cladding, 0.0}, {core(2.0 * pi / omega), d}, {cladding, 0.0}};
    }
};

// d^k beta/d omega^k, k = 1, 2, 3, from central differences at steps h and
// h/2 combined by Richardson's extrapolation (error h^4).
std::array<double, 3> differences(const Slab& slab, double omega, double h) {
    const auto at = [&](double step) {
        const double b1 = slab.beta(omega + step), bm1 = slab.beta(omega - step);
        const double b2 = slab.beta(omega + 2 * step), bm2 = slab.beta(omega - 2 * step);
        const double b0 = slab.beta(omega);
        return std::array<double, 3>{(b1 - bm1) / (2 * step), (b1 - 2 * b0 + bm1) / (step * step),
                                     (b2 - 2 * b1 + 2 * bm1 - bm2) / (2 * step * step * step)};
    };
    const std::array<double, 3> coarse = at(h), fine = at(h / 2);
    return {(4 * fine[0] - coarse[0]) / 3, (4 * fine[1] - coarse[1]) / 3,
            (4 * fine[2] - coarse[2]) / 3};
}

struct SlabCase {
    const char* name;
    Slab slab;
    double omega;
};

TEST(PropagationDerivatives, MatchDifferencesOfTheClosedFormSlab) {
    const auto constant = [](double n) { return [n](double) { return n; }; };
    const auto flat = [](double) { return WavelengthDerivatives{0.0, 0.0, 0.0}; };
    // n = A + B / lambda^2 and its derivatives.
    const double A = 1.9, B = 0.03;
    const auto cauchy = [=](double lambda) { return A + B / (lambda * lambda); };
    const auto cauchy_derivatives = [=](double lambda) {
        const double l2 = lambda * lambda;
        return WavelengthDerivatives{-2 * B / (l2 * lambda), 6 * B / (l2 * l2),
                                     -24 * B / (l2 * l2 * lambda)};
    };
    const std::vector<SlabCase> cases = {
        {"silicon TE", {constant(3.476), flat, 1.444, 0.22, Polarization::TE}, 2 * pi / 1.55},
        {"silicon TM", {constant(3.476), flat, 1.444, 0.4, Polarization::TM}, 2 * pi / 1.55},
        {"weak guide TE", {constant(1.46), flat, 1.444, 4.0, Polarization::TE}, 2 * pi / 1.3},
        {"dispersive core TE", {cauchy, cauchy_derivatives, 1.444, 0.8, Polarization::TE}, 2 * pi / 1.0},
        {"dispersive core TM", {cauchy, cauchy_derivatives, 1.444, 0.8, Polarization::TM}, 2 * pi / 1.2},
    };
    for (const SlabCase& c : cases) {
        const double beta = c.slab.beta(c.omega);
        const WavelengthDerivatives core = c.slab.core_derivatives(2 * pi / c.omega);
        const std::vector<WavelengthDerivatives> dn{{0, 0, 0}, core, {0, 0, 0}};
        const ondulo::PropagationDerivatives got = ondulo::propagation_derivatives(
            c.slab.layers(c.omega), c.omega, c.slab.polarization, beta, dn);
        const std::array<double, 3> expected = differences(c.slab, c.omega, 0.02 * c.omega);
        EXPECT_NEAR(got.first, expected[0], 1e-7 * std::fabs(expected[0])) << c.name;
        EXPECT_NEAR(got.second, expected[1], 1e-6 * std::fabs(expected[1]) + 1e-9) << c.name;
        EXPECT_NEAR(got.third, expected[2], 1e-5 * std::fabs(expected[2]) + 1e-7) << c.name;
        // The group index from the field integrals, another method.
        const ondulo::ModeProfile profile =
            ondulo::mode_profile(c.slab.layers(c.omega), c.omega, c.slab.polarization, beta);
        EXPECT_NEAR(got.first, ondulo::group_index(profile, {0.0, core[0], 0.0}),
                    1e-12 * got.first) << c.name;
    }
}

TEST(PropagationDerivatives, ASplitLayerGivesTheSameDerivatives) {
    const double omega = 2 * pi / 1.55;
    const std::vector<Layer> whole{{1.444, 0.0}, {3.476, 0.22}, {1.0, 0.0}};
    const std::vector<Layer> split{{1.444, 0.0}, {3.476, 0.11}, {3.476, 0.11}, {1.0, 0.0}};
    const WavelengthDerivatives silicon{-0.08, 0.2, -0.6};
    const WavelengthDerivatives oxide{-0.012, 0.03, -0.1};
    const double beta = 2.8308824381 * omega;
    for (Polarization polarization : {Polarization::TE, Polarization::TM}) {
        // beta need not be a root for the comparison: the split must not change F's derivatives.
        const ondulo::PropagationDerivatives a = ondulo::propagation_derivatives(
            whole, omega, polarization, beta, {oxide, silicon, {0, 0, 0}});
        const ondulo::PropagationDerivatives b = ondulo::propagation_derivatives(
            split, omega, polarization, beta, {oxide, silicon, silicon, {0, 0, 0}});
        EXPECT_NEAR(a.first, b.first, 1e-12 * std::fabs(a.first));
        EXPECT_NEAR(a.second, b.second, 1e-11 * std::fabs(a.second));
        EXPECT_NEAR(a.third, b.third, 1e-10 * std::fabs(a.third));
    }
}

TEST(PropagationDerivatives, ComplexJetsGiveTheRealValuesOnALosslessStackAndRefuseLeakyModes) {
    const double omega = 2 * pi / 1.55;
    const double beta = 2.8308824381 * omega;
    const std::vector<Layer> real{{1.444, 0.0}, {3.476, 0.22}, {1.0, 0.0}};
    const std::vector<ondulo::ComplexLayer> complex{
        {{1.444, 0.0}, 0.0}, {{3.476, 0.0}, 0.22}, {{1.0, 0.0}, 0.0}};
    const WavelengthDerivatives silicon{-0.08, 0.2, -0.6};
    const ondulo::ComplexWavelengthDerivatives complex_silicon{
        ondulo::Complex{-0.08, 0.0}, ondulo::Complex{0.2, 0.0}, ondulo::Complex{-0.6, 0.0}};
    const ondulo::ComplexWavelengthDerivatives none{};
    for (Polarization polarization : {Polarization::TE, Polarization::TM}) {
        const ondulo::PropagationDerivatives a = ondulo::propagation_derivatives(
            real, omega, polarization, beta, {{0, 0, 0}, silicon, {0, 0, 0}});
        const ondulo::ComplexPropagationDerivatives b = ondulo::complex_propagation_derivatives(
            complex, omega, polarization, ondulo::Complex{beta, 0.0}, {none, complex_silicon, none});
        EXPECT_NEAR(b.first.re, a.first, 1e-13 * std::fabs(a.first));
        EXPECT_NEAR(b.second.re, a.second, 1e-12 * std::fabs(a.second));
        EXPECT_NEAR(b.third.re, a.third, 1e-11 * std::fabs(a.third));
        EXPECT_EQ(b.first.im, 0.0);
    }
    // Below the substrate's light line the field does not decay there.
    EXPECT_THROW(ondulo::complex_propagation_derivatives(complex, omega, Polarization::TE,
                                                         ondulo::Complex{1.2 * omega, 0.01},
                                                         {none, none, none}),
                 ondulo::RefusedInput);
}

TEST(PropagationDerivatives, RefusesWhatItCannotTreat) {
    const double omega = 4.0;
    const std::vector<Layer> slab{{1.444, 0.0}, {3.476, 0.22}, {1.0, 0.0}};
    const std::vector<WavelengthDerivatives> none(3, WavelengthDerivatives{0, 0, 0});
    struct Refused {
        const char* name;
        std::vector<Layer> layers;
        double omega;
        double beta;
        std::vector<WavelengthDerivatives> dn;
    };
    const double nan = std::nan("");
    const std::vector<Refused> cases = {
        {"one layer", {{1.444, 0.0}}, omega, 10.0, {{0, 0, 0}}},
        {"omega zero", slab, 0.0, 10.0, none},
        {"omega NaN", slab, nan, 10.0, none},
        {"negative index", {{1.444, 0.0}, {-3.476, 0.22}, {1.0, 0.0}}, omega, 10.0, none},
        {"negative thickness", {{1.444, 0.0}, {3.476, -0.22}, {1.0, 0.0}}, omega, 10.0, none},
        {"beta below the substrate's light line", slab, omega, 1.444 * omega, none},
        {"beta NaN", slab, omega, nan, none},
        {"two derivative entries for three layers", slab, omega, 10.0, {{0, 0, 0}, {0, 0, 0}}},
        {"a derivative not finite", slab, omega, 10.0, {{0, 0, 0}, {0, nan, 0}, {0, 0, 0}}},
    };
    for (const Refused& c : cases)
        EXPECT_THROW(ondulo::propagation_derivatives(c.layers, c.omega, Polarization::TE, c.beta, c.dn),
                     ondulo::RefusedInput)
            << c.name;
}

}  // namespace
