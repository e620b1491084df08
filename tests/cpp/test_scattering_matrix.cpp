// Scattering coefficients of interfaces, the star product, and whole stacks.
#include <gtest/gtest.h>

#include <vector>

#include "complex.hpp"
#include "helpers.hpp"
#include "matrix_references.hpp"
#include "scattering_matrix.hpp"

namespace {

using ondulo::Complex;
using ondulo::Layer;
using ondulo::Polarization;
using ondulo::ScatteringMatrix;
using ondulo::SMatrix;
using testing_support::both_polarizations;
using testing_support::literal_phase;
using testing_support::name;
using testing_support::near;

TEST(ScatteringInterface, MatchesTheWorkedExample) {
    // n 13 -> 15, omega 1, beta 12: kL = 5, kR = 9.
    const SMatrix te = ScatteringMatrix::matrix_interface(Polarization::TE, 13.0, 15.0, 1.0, 12.0);
    EXPECT_TRUE(near(te, SMatrix{{9.0 / 7.0, 0.0}, {2.0 / 7.0, 0.0}, {-2.0 / 7.0, 0.0},
                                 {5.0 / 7.0, 0.0}},
                     1e-15));
    const SMatrix tm = ScatteringMatrix::matrix_interface(Polarization::TM, 13.0, 15.0, 1.0, 12.0);
    EXPECT_TRUE(near(tm, SMatrix{{169.0 / 147.0, 0.0}, {22.0 / 147.0, 0.0}, {-22.0 / 147.0, 0.0},
                                 {125.0 / 147.0, 0.0}},
                     1e-15));
}

TEST(ScatteringInterface, TransmissionIsOnePlusReflection) {
    for (const Polarization p : both_polarizations) {
        for (const double beta : {0.0, 1.3, 1.9, 2.7}) {
            SCOPED_TRACE(::testing::Message() << name(p) << ", beta " << beta);
            const SMatrix s = ScatteringMatrix::matrix_interface(p, 1.6, 2.2, 1.0, beta);
            EXPECT_TRUE(near(s.S21, ondulo::from_real(1.0) + s.S11, 1e-15));
            EXPECT_TRUE(near(s.S12, ondulo::from_real(1.0) + s.S22, 1e-15));
        }
    }
}

TEST(ScatteringInterface, EqualIndicesReflectNothing) {
    const SMatrix transparent{{1.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}, {1.0, 0.0}};
    for (const Polarization p : both_polarizations) {
        for (const double beta : {0.0, 1.0, 3.5}) {
            SCOPED_TRACE(::testing::Message() << name(p) << ", beta " << beta);
            EXPECT_TRUE(near(ScatteringMatrix::matrix_interface(p, 1.5, 1.5, 2.0, beta),
                             transparent, 0.0));
        }
    }
}

TEST(StarProduct, JoinsSectionsLikeTheirTransferMatrices) {
    // Joining the interface 1.5|2.0 to the interface 2.0|1.2 through zero
    // thickness is the interface 1.5|1.2.
    for (const Polarization p : both_polarizations) {
        const SMatrix joined = ondulo::star_product(
            ScatteringMatrix::matrix_interface(p, 1.5, 2.0, 1.0, 1.3),
            ScatteringMatrix::matrix_interface(p, 2.0, 1.2, 1.0, 1.3));
        const SMatrix direct = ScatteringMatrix::matrix_interface(p, 1.5, 1.2, 1.0, 1.3);
        EXPECT_TRUE(near(joined, direct, 1e-14)) << name(p);
    }
    // A section of zero thickness is the neutral element.
    const SMatrix a = ScatteringMatrix::matrix_interface(Polarization::TM, 1.5, 2.0, 1.0, 1.7);
    const SMatrix neutral{{1.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}, {1.0, 0.0}};
    EXPECT_TRUE(near(ondulo::star_product(a, neutral), a, 0.0));
    EXPECT_TRUE(near(ondulo::star_product(neutral, a), a, 0.0));
}

TEST(ScatteringStack, InnerLayersOfTheOuterIndexOnlyShiftThePhase) {
    const std::vector<Layer> layers{{1.5, 1.0}, {1.5, 0.7}, {1.5, 1.9}, {1.5, 1.0}};
    for (const Polarization p : both_polarizations) {
        for (const double beta : {0.8, 2.0}) {  // propagating, evanescent
            SCOPED_TRACE(::testing::Message() << name(p) << ", beta " << beta);
            const SMatrix s = ondulo::calculate_s_matrix(layers, p, 1.0, beta);
            const Complex phases =
                literal_phase(1.5, 0.7, 1.0, beta) * literal_phase(1.5, 1.9, 1.0, beta);
            EXPECT_TRUE(near(s.S11, {0.0, 0.0}, 0.0));
            EXPECT_TRUE(near(s.S22, {0.0, 0.0}, 0.0));
            EXPECT_TRUE(near(s.S12, phases, 1e-15));
            EXPECT_TRUE(near(s.S21, phases, 1e-15));
        }
    }
}

TEST(ScatteringStack, AnOpaqueInnerLayerSeparatesTheTwoSides) {
    // kappa * d = sqrt(2.2^2 - 1) * 400 = 784: the layer's phase factor underflows to zero.
    const std::vector<Layer> layers{{3.0, 1.0}, {1.0, 400.0}, {2.5, 1.0}};
    for (const Polarization p : both_polarizations) {
        SCOPED_TRACE(name(p));
        const SMatrix s = ondulo::calculate_s_matrix(layers, p, 1.0, 2.2);
        EXPECT_TRUE(near(s.S12, {0.0, 0.0}, 0.0));
        EXPECT_TRUE(near(s.S21, {0.0, 0.0}, 0.0));
        EXPECT_TRUE(near(s.S11, ScatteringMatrix::matrix_interface(p, 3.0, 1.0, 1.0, 2.2).S11, 0.0));
        EXPECT_TRUE(near(s.S22, ScatteringMatrix::matrix_interface(p, 1.0, 2.5, 1.0, 2.2).S22, 0.0));
    }
}

}  // namespace
