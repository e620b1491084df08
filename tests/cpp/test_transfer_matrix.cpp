// Transfer matrices of interfaces and layers, and the per-layer amplitude
// recursion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "complex.hpp"
#include "errors.hpp"
#include "helpers.hpp"
#include "matrix_references.hpp"
#include "transfer_matrix.hpp"

namespace {

using ondulo::AmplitudePair;
using ondulo::Complex;
using ondulo::Layer;
using ondulo::Matrix2;
using ondulo::Polarization;
using ondulo::TransferMatrix;
using testing_support::both_polarizations;
using testing_support::name;
using testing_support::near;
using testing_support::same_bits;

TEST(TransferForms, MatchTheLiteralFormsBitForBit) {
    for (const auto& c : testing_support::bitwise_cases()) {
        SCOPED_TRACE(::testing::Message() << c.stack_name << ", omega " << c.omega << ", beta "
                                          << c.beta << ", " << name(c.polarization));
        const Polarization p = c.polarization;
        const std::vector<Layer>& layers = c.layers;
        const AmplitudePair first{{0.25, -0.5}, {1.0, 0.0}};
        const auto got = ondulo::get_propagation_coefficients_transfer(layers, p, c.omega, c.beta,
                                                                       first.a, first.b);
        const auto want = testing_support::literal_amplitudes(layers, p, c.omega, c.beta, first);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t j = 0; j < got.size(); ++j) {
            EXPECT_TRUE(same_bits(got[j].a, want[j].a)) << "layer " << j;
            EXPECT_TRUE(same_bits(got[j].b, want[j].b)) << "layer " << j;
        }

        const Matrix2 literal =
            testing_support::literal_interface(p, layers[0].n, layers[1].n, c.omega, c.beta);
        const Complex kl = ondulo::normal_wave_number(layers[0].n, c.omega, c.beta);
        const Complex kr = ondulo::normal_wave_number(layers[1].n, c.omega, c.beta);
        EXPECT_TRUE(same_bits(
            TransferMatrix::matrix_interface(p, layers[0].n, layers[1].n, c.omega, c.beta),
            literal));
        EXPECT_TRUE(same_bits(
            TransferMatrix::matrix_interface_kz(p, layers[0].n, layers[1].n, kl, kr), literal));
        EXPECT_TRUE(same_bits(
            TransferMatrix::matrix_propagation_kz(kr, layers[1].d),
            TransferMatrix::matrix_propagation(layers[1].n, layers[1].d, c.omega, c.beta)));
    }
}

TEST(TransferForms, ZeroThicknessPropagatesByTheExactIdentity) {
    for (const double beta : {0.5, 1.5, 1.9, 2.5, 3.5}) {
        SCOPED_TRACE(beta);
        const Matrix2 identity = TransferMatrix::matrix_propagation(3.1, 0.0, 1.0, beta);
        EXPECT_TRUE(near(identity, Matrix2{{1.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}, {1.0, 0.0}}, 0.0));
        EXPECT_TRUE(same_bits(identity.m01, {0.0, 0.0}));
        EXPECT_TRUE(same_bits(identity.m10, {0.0, 0.0}));
    }
}

// ---------------------------------------------------------------------------
// Interface matrices

TEST(TransferInterface, MatchesTheWorkedExample) {
    // n 13 -> 15, omega 1, beta 12: kL = 5, kR = 9.
    const Matrix2 te = TransferMatrix::matrix_interface(Polarization::TE, 13.0, 15.0, 1.0, 12.0);
    EXPECT_TRUE(near(te, Matrix2{{7.0 / 9.0, 0.0}, {2.0 / 9.0, 0.0}, {2.0 / 9.0, 0.0},
                                 {7.0 / 9.0, 0.0}},
                     1e-15));
    EXPECT_TRUE(same_bits(te.m00, te.m11));
    EXPECT_TRUE(same_bits(te.m01, te.m10));
    const Matrix2 tm = TransferMatrix::matrix_interface(Polarization::TM, 13.0, 15.0, 1.0, 12.0);
    EXPECT_TRUE(near(tm, Matrix2{{1.176, 0.0}, {-0.176, 0.0}, {-0.176, 0.0}, {1.176, 0.0}}, 1e-15));
    EXPECT_TRUE(same_bits(tm.m00, tm.m11));
    EXPECT_TRUE(same_bits(tm.m01, tm.m10));
}

TEST(TransferInterface, EqualIndicesGiveTheIdentity) {
    const Matrix2 identity{{1.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}, {1.0, 0.0}};
    for (const Polarization p : both_polarizations) {
        for (const double beta : {0.0, 1.0, 2.9, 3.5, -3.5}) {
            SCOPED_TRACE(::testing::Message() << name(p) << ", beta " << beta);
            EXPECT_TRUE(near(TransferMatrix::matrix_interface(p, 1.5, 1.5, 2.0, beta), identity, 0.0));
        }
    }
}

TEST(TransferInterface, OnALightLineOneFormDividesByZero) {
    // beta = n_right * omega: kR = 0, which TE divides by; TM divides by A = n_right^2 * kL.
    const struct {
        double beta;
        bool te_nan;
    } cases[] = {{1.5 * 2.0, true}, {1.2 * 2.0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.beta);
        const Matrix2 te = TransferMatrix::matrix_interface(Polarization::TE, 1.2, 1.5, 2.0, c.beta);
        const Matrix2 tm = TransferMatrix::matrix_interface(Polarization::TM, 1.2, 1.5, 2.0, c.beta);
        const Matrix2& nan_side = c.te_nan ? te : tm;
        const Matrix2& half_side = c.te_nan ? tm : te;
        for (const Complex z : testing_support::elements(nan_side)) {
            EXPECT_TRUE(std::isnan(z.re) && std::isnan(z.im)) << z;
        }
        const Complex half{0.5, 0.0};
        EXPECT_TRUE(near(half_side, Matrix2{half, half, half, half}, 0.0));
    }
}

TEST(TransferInterface, AtNormalIncidenceBothPolarizationsAgree) {
    for (const auto& [n_left, n_right] : {std::pair{1.5, 2.0}, std::pair{3.476, 1.444}}) {
        const Complex diagonal{(1.0 + n_left / n_right) / 2.0, 0.0};
        const Complex off{(1.0 - n_left / n_right) / 2.0, 0.0};
        for (const Polarization p : both_polarizations) {
            EXPECT_TRUE(near(TransferMatrix::matrix_interface(p, n_left, n_right, 1.3, 0.0),
                             Matrix2{diagonal, off, off, diagonal}, 4e-15))
                << name(p);
        }
    }
}

TEST(TransferInterface, KeepsTheContinuousQuantitiesAcrossTheInterface) {
    // a + b and w * (a - b) agree on both sides, w = kz (TE) or n^2 / kz (TM).
    const AmplitudePair left{{0.3, -0.2}, {1.1, 0.4}};
    for (const Polarization p : both_polarizations) {
        for (const double beta : {0.4, 1.7, 2.6}) {
            SCOPED_TRACE(::testing::Message() << name(p) << ", beta " << beta);
            const double n_left = 1.8;
            const double n_right = 2.4;
            const Complex kl = ondulo::normal_wave_number(n_left, 1.0, beta);
            const Complex kr = ondulo::normal_wave_number(n_right, 1.0, beta);
            const AmplitudePair right =
                TransferMatrix::matrix_interface(p, n_left, n_right, 1.0, beta) * left;
            EXPECT_TRUE(near(right.a + right.b, left.a + left.b, 1e-14));
            const Complex wl = p == Polarization::TE ? kl : ondulo::from_real(n_left * n_left) / kl;
            const Complex wr = p == Polarization::TE ? kr : ondulo::from_real(n_right * n_right) / kr;
            EXPECT_TRUE(near(wr * (right.a - right.b), wl * (left.a - left.b), 1e-13));
        }
    }
}

// ---------------------------------------------------------------------------
// Amplitude recursion

TEST(Amplitudes, FewerThanTwoLayersIsAnInternalFailure) {
    const std::vector<std::vector<Layer>> stacks{{}, {{1.5, 1.0}}};
    for (const auto& layers : stacks) {
        EXPECT_THROW(ondulo::get_propagation_coefficients_transfer(
                         layers, Polarization::TE, 1.0, 1.2, {0.0, 0.0}, {1.0, 0.0}),
                     ondulo::InternalFailure);
    }
}

TEST(Amplitudes, TwoLayersFollowTheClosedForm) {
    const double beta = 1.7;
    const Complex kl = ondulo::normal_wave_number(1.5, 1.0, beta);  // evanescent
    const Complex kr = ondulo::normal_wave_number(2.0, 1.0, beta);  // propagating
    const auto pairs = ondulo::get_propagation_coefficients_transfer(
        {{1.5, 1.0}, {2.0, 1.0}}, Polarization::TE, 1.0, beta, {0.0, 0.0}, {1.0, 0.0});
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_TRUE(same_bits(pairs[0].a, {0.0, 0.0}));
    EXPECT_TRUE(same_bits(pairs[0].b, {1.0, 0.0}));
    const Complex two_kr = kr * ondulo::from_real(2.0);
    EXPECT_TRUE(near(pairs[1].a, (kr - kl) / two_kr, 1e-15));
    EXPECT_TRUE(near(pairs[1].b, (kl + kr) / two_kr, 1e-15));
}

TEST(Amplitudes, OneIndexThroughoutOnlyShiftsThePhase) {
    const std::vector<Layer> layers{{1.7, 2.0}, {1.7, 0.4}, {1.7, 1.1}, {1.7, 0.0}, {1.7, 3.0}};
    const Complex a0{0.3, 0.1};
    const Complex b0{-0.7, 0.5};
    for (const Polarization p : both_polarizations) {
        for (const double beta : {0.9, 2.3}) {
            SCOPED_TRACE(::testing::Message() << name(p) << ", beta " << beta);
            const Complex kz = ondulo::normal_wave_number(1.7, 1.0, beta);
            const auto pairs =
                ondulo::get_propagation_coefficients_transfer(layers, p, 1.0, beta, a0, b0);
            ASSERT_EQ(pairs.size(), layers.size());
            double s = 0.0;
            for (std::size_t j = 1; j < layers.size(); ++j) {
                const Complex forward = ondulo::cexp(ondulo::plus_i * kz * ondulo::from_real(s));
                const Complex backward = ondulo::cexp(ondulo::minus_i * kz * ondulo::from_real(s));
                const double scale = std::exp(std::fabs(kz.im) * s);
                EXPECT_TRUE(near(pairs[j].a, a0 * forward, 1e-14 * scale)) << "layer " << j;
                EXPECT_TRUE(near(pairs[j].b, b0 * backward, 1e-14 * scale)) << "layer " << j;
                s += layers[j].d;
            }
        }
    }
}

TEST(Amplitudes, AZeroThicknessLayerOnlyCrossesItsInterfaces) {
    const std::vector<Layer> layers{{1.4, 1.0}, {2.0, 0.6}, {2.6, 0.0}, {1.0, 1.0}};
    for (const Polarization p : both_polarizations) {
        SCOPED_TRACE(name(p));
        const auto pairs = ondulo::get_propagation_coefficients_transfer(
            layers, p, 1.0, 1.8, {0.0, 0.0}, {1.0, 0.0});
        ASSERT_EQ(pairs.size(), 4u);
        const AmplitudePair crossed =
            TransferMatrix::matrix_interface(p, 2.6, 1.0, 1.0, 1.8) * pairs[2];
        EXPECT_TRUE(near(pairs[3].a, crossed.a, 0.0));
        EXPECT_TRUE(near(pairs[3].b, crossed.b, 0.0));
    }
}

TEST(Amplitudes, LastPairIsTheStackMatrixBottomRow) {
    const std::vector<Layer> layers{{1.0, 2.0}, {1.7, 0.8}, {1.3, 0.4}, {2.1, 1.2}, {1.45, 3.0}};
    for (const Polarization p : both_polarizations) {
        for (const double beta : {0.5, 1.2, 1.6, 2.0}) {
            SCOPED_TRACE(::testing::Message() << name(p) << ", beta " << beta);
            const auto pairs = ondulo::get_propagation_coefficients_transfer(
                layers, p, 1.0, beta, {0.0, 0.0}, {1.0, 0.0});
            ASSERT_EQ(pairs.size(), layers.size());
            const Matrix2 t = ondulo::calculate_t_matrix(layers, p, 1.0, beta);
            const double scale = std::hypot(t.m11.re, t.m11.im) + 1.0;
            EXPECT_TRUE(near(pairs.back().a, t.m10, 1e-13 * scale));
            EXPECT_TRUE(near(pairs.back().b, t.m11, 1e-13 * scale));
        }
    }
}

}  // namespace
