// Transfer and scattering matrices of interfaces, layers and whole stacks, and
// the per-layer amplitude recursion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "complex.hpp"
#include "errors.hpp"
#include "helpers.hpp"
#include "scattering_matrix.hpp"
#include "transfer_matrix.hpp"

namespace {

using ondulo::AmplitudePair;
using ondulo::Complex;
using ondulo::Layer;
using ondulo::Matrix2;
using ondulo::Polarization;
using ondulo::ScatteringMatrix;
using ondulo::SMatrix;
using ondulo::TransferMatrix;
using testing_support::near;
using testing_support::same_bits;

const Polarization both[] = {Polarization::TE, Polarization::TM};

const char* name(Polarization p) { return p == Polarization::TE ? "TE" : "TM"; }

// ---------------------------------------------------------------------------
// Literal references: the stack formulas written factor by factor, every
// normal wave number recomputed where it is used.

Matrix2 literal_interface(Polarization p, double n_left, double n_right, double omega,
                          double beta) {
    // Both wave numbers are computed afresh on purpose: this is the reference for the form that
    // takes them ready-made, so it must not share that path.
    const Complex kl = ondulo::normal_wave_number(n_left, omega, beta);
    const Complex kr = ondulo::normal_wave_number(n_right, omega, beta);
    const Complex half = ondulo::from_real(0.5);
    // In TE the entries are half the sum and half the difference of the wave numbers, over the
    // right one. With kl = 5 and kr = 9, pp = 7 and q = 2, giving 7/9 on the diagonal and 2/9 off
    // it.
    if (p == Polarization::TE) {
        const Complex pp = (kl + kr) * half;
        const Complex q = (kr - kl) * half;
        return Matrix2{pp / kr, q / kr, q / kr, pp / kr};
    }
    // In TM the wave numbers are weighted by the squared index of the opposite side, and the
    // divisor is a, not b. For 13 to 15 with kl = 5 and kr = 9: a = 225 * 5 = 1125, b = 169 * 9 =
    // 1521, pp = 1323, q = -198.
    const Complex a = (ondulo::from_real(n_right) * ondulo::from_real(n_right)) * kl;
    const Complex b = (ondulo::from_real(n_left) * ondulo::from_real(n_left)) * kr;
    const Complex pp = (a + b) * half;
    const Complex q = (a - b) * half;
    return Matrix2{pp / a, q / a, q / a, pp / a};
}

// Multiplies from left to right, starting at the first interface and adding one propagation and
// one interface per inner layer. Floating-point products are not associative, so the grouping is
// part of the reference. It reads layers[1] unchecked and therefore needs at least two layers.
Matrix2 literal_t_matrix(const std::vector<Layer>& layers, Polarization p, double omega,
                         double beta) {
    Matrix2 t = TransferMatrix::matrix_interface(p, layers[0].n, layers[1].n, omega, beta);
    for (std::size_t j = 1; j + 1 < layers.size(); ++j) {
        t = (t * TransferMatrix::matrix_propagation(layers[j].n, layers[j].d, omega, beta)) *
            TransferMatrix::matrix_interface(p, layers[j].n, layers[j + 1].n, omega, beta);
    }
    return t;
}

// The factor exp(i * kz * d) for one crossing of a layer. Where kz is imaginary it is a real decay
// instead of a rotation. The grouping (i * kz) * d is kept because the results are compared bit
// for bit.
Complex literal_phase(double n, double d, double omega, double beta) {
    const Complex kz = ondulo::normal_wave_number(n, omega, beta);
    return ondulo::cexp((Complex{0.0, 1.0} * kz) * ondulo::from_real(d));
}

// Folds the sections with star products from the left, in the same order as the layers. Like the
// transfer reference, it needs two layers or more.
SMatrix literal_s_matrix(const std::vector<Layer>& layers, Polarization p, double omega,
                         double beta) {
    SMatrix s = ScatteringMatrix::matrix_interface(p, layers[0].n, layers[1].n, omega, beta);
    for (std::size_t j = 1; j + 1 < layers.size(); ++j) {
        const Complex phi = literal_phase(layers[j].n, layers[j].d, omega, beta);
        // An inner layer reflects nothing and passes both directions with the same factor, so only
        // the two transmissions, the first and last members, are filled.
        s = ondulo::star_product(s, SMatrix{phi, {0.0, 0.0}, {0.0, 0.0}, phi});
        s = ondulo::star_product(
            s, ScatteringMatrix::matrix_interface(p, layers[j].n, layers[j + 1].n, omega, beta));
    }
    return s;
}

// Carries one pair through the stack and records it right after each interface, so entry j >= 1
// holds the amplitudes at the left edge of layer j. Entry 0 is the given pair, taken at the first
// interface. The result has one entry per layer, and the outer thicknesses are not read.
std::vector<AmplitudePair> literal_amplitudes(const std::vector<Layer>& layers, Polarization p,
                                              double omega, double beta, AmplitudePair first) {
    std::vector<AmplitudePair> out{first};
    AmplitudePair v =
        TransferMatrix::matrix_interface(p, layers[0].n, layers[1].n, omega, beta) * first;
    out.push_back(v);
    for (std::size_t j = 1; j + 1 < layers.size(); ++j) {
        // The crossing of layer j is applied before its right interface and is not stored itself;
        // storing w would move the reference point to the layer's right edge.
        const AmplitudePair w =
            TransferMatrix::matrix_propagation(layers[j].n, layers[j].d, omega, beta) * v;
        v = TransferMatrix::matrix_interface(p, layers[j].n, layers[j + 1].n, omega, beta) * w;
        out.push_back(v);
    }
    return out;
}

struct StackCase {
    const char* name;
    std::vector<Layer> layers;
};

std::vector<StackCase> bitwise_stacks() {
    // The stacks aim at shortcuts that could change bits: no inner layer at all, equal neighbours,
    // a zero thickness, and a layer so thick that the growing exponential overflows. For that last
    // one at omega 1 and beta 1.6, kappa * d is about 1.25 * 800 = 999, beyond the 709 or so that
    // exp can take.
    return {
        {"two layers", {{1.0, 5.0}, {2.0, 7.0}}},
        {"silicon slab", {{1.444, 1.0}, {3.476, 0.6}, {1.0, 1.0}}},
        {"five layers", {{1.0, 2.0}, {1.7, 0.8}, {1.3, 0.4}, {2.1, 1.2}, {1.45, 3.0}}},
        {"equal neighbours and a zero-thickness layer",
         {{1.5, 1.0}, {1.5, 0.7}, {2.0, 0.0}, {1.8, 0.3}, {1.5, 1.0}}},
        {"thick evanescent inner layer", {{3.0, 1.0}, {1.0, 800.0}, {3.0, 1.0}}},
    };
}

// Propagating, evanescent and light-line values of beta, in units of omega.
std::vector<double> bitwise_betas(const std::vector<Layer>& layers) {
    // The fixed values cover normal incidence, a negative beta and, with 4.0, a beta above all the
    // indices used in the stacks, where the field is evanescent in every layer.
    std::vector<double> betas{0.0, -1.2, 1.2, 1.6, 2.05, 4.0};
    // Setting beta to a layer's own index brings its normal wave number to zero, so the divisions
    // by zero are compared as well.
    for (const Layer& layer : layers) betas.push_back(layer.n);
    return betas;
}

// Holds the library to the references exactly, not within a tolerance. Any change to the order or
// grouping of its arithmetic can fail here even when the result is equally accurate.
TEST(StackMatrices, OptimisedFormsMatchTheLiteralProductsBitForBit) {
    for (const auto& stack : bitwise_stacks()) {
        // The first omega leaves the products by omega exact; the second makes them round, so a
        // different grouping shows in the last bits.
        for (const double omega : {1.0, 2.0 * std::acos(-1.0) / 1.55}) {
            for (const double beta_over_omega : bitwise_betas(stack.layers)) {
                const double beta = beta_over_omega * omega;
                for (const Polarization p : both) {
                    SCOPED_TRACE(::testing::Message() << stack.name << ", omega " << omega
                                                      << ", beta " << beta << ", " << name(p));
                    EXPECT_TRUE(same_bits(ondulo::calculate_t_matrix(stack.layers, p, omega, beta),
                                          literal_t_matrix(stack.layers, p, omega, beta)));
                    EXPECT_TRUE(same_bits(ondulo::calculate_s_matrix(stack.layers, p, omega, beta),
                                          literal_s_matrix(stack.layers, p, omega, beta)));
                    // Both waves start nonzero, so both columns of the matrices contribute to the
                    // recursion.
                    const AmplitudePair first{{0.25, -0.5}, {1.0, 0.0}};
                    const auto got = ondulo::get_propagation_coefficients_transfer(
                        stack.layers, p, omega, beta, first.a, first.b);
                    const auto want = literal_amplitudes(stack.layers, p, omega, beta, first);
                    // A fatal check, because the loop below indexes both vectors with the size of
                    // one.
                    ASSERT_EQ(got.size(), want.size());
                    for (std::size_t j = 0; j < got.size(); ++j) {
                        EXPECT_TRUE(same_bits(got[j].a, want[j].a)) << "layer " << j;
                        EXPECT_TRUE(same_bits(got[j].b, want[j].b)) << "layer " << j;
                    }
                    const Complex kl = ondulo::normal_wave_number(stack.layers[0].n, omega, beta);
                    const Complex kr = ondulo::normal_wave_number(stack.layers[1].n, omega, beta);
                    EXPECT_TRUE(same_bits(
                        TransferMatrix::matrix_interface(p, stack.layers[0].n, stack.layers[1].n,
                                                         omega, beta),
                        literal_interface(p, stack.layers[0].n, stack.layers[1].n, omega, beta)));
                    // The form that takes ready-made wave numbers must agree with the one that
                    // computes them, since callers may use either.
                    EXPECT_TRUE(same_bits(
                        TransferMatrix::matrix_interface_kz(p, stack.layers[0].n,
                                                            stack.layers[1].n, kl, kr),
                        literal_interface(p, stack.layers[0].n, stack.layers[1].n, omega, beta)));
                    EXPECT_TRUE(same_bits(
                        TransferMatrix::matrix_propagation_kz(kr, stack.layers[1].d),
                        TransferMatrix::matrix_propagation(stack.layers[1].n, stack.layers[1].d,
                                                           omega, beta)));
                }
            }
        }
    }
}

// A stack needs at least one interface, hence two layers. The empty stack and the single layer
// must both be refused by an exception before a second layer is read.
TEST(StackMatrices, FewerThanTwoLayersIsAnInternalFailure) {
    const std::vector<std::vector<Layer>> stacks{{}, {{1.5, 1.0}}};
    for (const auto& layers : stacks) {
        EXPECT_THROW(ondulo::calculate_t_matrix(layers, Polarization::TE, 1.0, 1.2),
                     ondulo::InternalFailure);
        EXPECT_THROW(ondulo::calculate_s_matrix(layers, Polarization::TM, 1.0, 1.2),
                     ondulo::InternalFailure);
        EXPECT_THROW(ondulo::get_propagation_coefficients_transfer(
                         layers, Polarization::TE, 1.0, 1.2, {0.0, 0.0}, {1.0, 0.0}),
                     ondulo::InternalFailure);
    }
}

TEST(StackMatrices, TwoLayersGiveTheInterfaceAndOuterThicknessesNeverMatter) {
    for (const Polarization p : both) {
        // For indices 1.5 and 2.0 these values give waves propagating on both sides, evanescent on
        // the left only, and evanescent on both sides.
        for (const double beta : {1.2, 1.8, 2.5}) {
            SCOPED_TRACE(::testing::Message() << name(p) << ", beta " << beta);
            EXPECT_TRUE(same_bits(ondulo::calculate_t_matrix({{1.5, 3.0}, {2.0, 9.0}}, p, 1.0, beta),
                                  TransferMatrix::matrix_interface(p, 1.5, 2.0, 1.0, beta)));
            EXPECT_TRUE(same_bits(ondulo::calculate_s_matrix({{1.5, 3.0}, {2.0, 9.0}}, p, 1.0, beta),
                                  ScatteringMatrix::matrix_interface(p, 1.5, 2.0, 1.0, beta)));
            const std::vector<Layer> thin{{1.5, 0.0}, {2.0, 0.6}, {1.0, 0.0}};
            // An extreme and a negative thickness would alter the result visibly if an outer layer
            // were ever propagated through.
            const std::vector<Layer> thick{{1.5, 1e6}, {2.0, 0.6}, {1.0, -3.0}};
            EXPECT_TRUE(same_bits(ondulo::calculate_t_matrix(thin, p, 1.0, beta),
                                  ondulo::calculate_t_matrix(thick, p, 1.0, beta)));
            EXPECT_TRUE(same_bits(ondulo::calculate_s_matrix(thin, p, 1.0, beta),
                                  ondulo::calculate_s_matrix(thick, p, 1.0, beta)));
        }
    }
}

// The extra layer replaces the interface 2.0|1.6 by 2.0|3.1 and 3.1|1.6. Their product is the same
// matrix in exact arithmetic but is rounded differently, hence a tolerance instead of a bit
// comparison.
TEST(StackMatrices, AZeroThicknessInnerLayerChangesNothing) {
    const std::vector<Layer> without{{1.45, 1.0}, {2.0, 0.5}, {1.6, 0.3}, {1.0, 1.0}};
    const std::vector<Layer> with{{1.45, 1.0}, {2.0, 0.5}, {3.1, 0.0}, {1.6, 0.3}, {1.0, 1.0}};
    for (const Polarization p : both) {
        // At 0.5 the wave propagates in all layers; at 2.5 it is evanescent in all but the
        // inserted one, the hardest case for the claim.
        for (const double beta : {0.5, 1.5, 1.9, 2.5}) {
            SCOPED_TRACE(::testing::Message() << name(p) << ", beta " << beta);
            const Matrix2 t0 = ondulo::calculate_t_matrix(without, p, 1.0, beta);
            const Matrix2 t1 = ondulo::calculate_t_matrix(with, p, 1.0, beta);
            EXPECT_TRUE(near(t1.m00, t0.m00, 1e-12));
            EXPECT_TRUE(near(t1.m01, t0.m01, 1e-12));
            EXPECT_TRUE(near(t1.m10, t0.m10, 1e-12));
            EXPECT_TRUE(near(t1.m11, t0.m11, 1e-12));
            const SMatrix s0 = ondulo::calculate_s_matrix(without, p, 1.0, beta);
            const SMatrix s1 = ondulo::calculate_s_matrix(with, p, 1.0, beta);
            EXPECT_TRUE(near(s1.S11, s0.S11, 1e-12));
            EXPECT_TRUE(near(s1.S12, s0.S12, 1e-12));
            EXPECT_TRUE(near(s1.S21, s0.S21, 1e-12));
            EXPECT_TRUE(near(s1.S22, s0.S22, 1e-12));

            // Its propagation matrix is exactly the identity.
            const Matrix2 identity = TransferMatrix::matrix_propagation(3.1, 0.0, 1.0, beta);
            for (const Complex z : {identity.m00, identity.m11}) {
                EXPECT_EQ(z.re, 1.0);
                EXPECT_EQ(z.im, 0.0);
            }
            // The off-diagonal entries must be positive zeros, sign bit included, whereas the
            // diagonal checks above would accept a negative zero in the imaginary part.
            for (const Complex z : {identity.m01, identity.m10}) {
                EXPECT_TRUE(same_bits(z, Complex{0.0, 0.0}));
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Interface matrices

TEST(TransferInterface, MatchesTheWorkedExample) {
    // n 13 -> 15, omega 1, beta 12: kL = 5, kR = 9.
    const Matrix2 te = TransferMatrix::matrix_interface(Polarization::TE, 13.0, 15.0, 1.0, 12.0);
    // The numbers are chosen for exact roots: 169 - 144 = 25 and 225 - 144 = 81. Then (5 + 9) / 2
    // / 9 = 7/9 and (9 - 5) / 2 / 9 = 2/9.
    EXPECT_TRUE(near(te.m00, {7.0 / 9.0, 0.0}, 1e-15));
    EXPECT_TRUE(near(te.m01, {2.0 / 9.0, 0.0}, 1e-15));
    EXPECT_TRUE(same_bits(te.m00, te.m11));
    EXPECT_TRUE(same_bits(te.m01, te.m10));
    const Matrix2 tm = TransferMatrix::matrix_interface(Polarization::TM, 13.0, 15.0, 1.0, 12.0);
    // Here A = 225 * 5 = 1125 and B = 169 * 9 = 1521, so the entries are 1323 / 1125 = 1.176 and
    // -198 / 1125 = -0.176. The off-diagonal sign is opposite to TE.
    EXPECT_TRUE(near(tm.m00, {1.176, 0.0}, 1e-15));
    EXPECT_TRUE(near(tm.m01, {-0.176, 0.0}, 1e-15));
    EXPECT_TRUE(same_bits(tm.m00, tm.m11));
    EXPECT_TRUE(same_bits(tm.m01, tm.m10));
}

TEST(TransferInterface, EqualIndicesGiveTheIdentity) {
    for (const Polarization p : both) {
        // The light line lies at beta = 1.5 * 2.0 = 3 and is left out, because there both
        // polarizations would divide zero by zero. The values 2.9 and 3.5 lie on either side of
        // it.
        for (const double beta : {0.0, 1.0, 2.9, 3.5, -3.5}) {
            SCOPED_TRACE(::testing::Message() << name(p) << ", beta " << beta);
            const Matrix2 m = TransferMatrix::matrix_interface(p, 1.5, 1.5, 2.0, beta);
            EXPECT_EQ(m.m00.re, 1.0);
            EXPECT_EQ(m.m00.im, 0.0);
            EXPECT_EQ(m.m11.re, 1.0);
            EXPECT_EQ(m.m11.im, 0.0);
            // Compared by value, not by bits: the zero difference of equal wave numbers may come
            // out with either sign.
            for (const Complex z : {m.m01, m.m10}) {
                EXPECT_EQ(z.re, 0.0);
                EXPECT_EQ(z.im, 0.0);
            }
        }
    }
}

TEST(TransferInterface, OnALightLineOneFormDividesByZero) {
    // beta = n_right * omega: kR = 0, which TE divides by; TM divides by A = n_right^2 * kL.
    const struct {
        double beta;
        // With beta = 2.4 the left wave number vanishes instead, so TM divides by zero and TE
        // stays finite.
        bool te_nan;
    } cases[] = {{1.5 * 2.0, true}, {1.2 * 2.0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.beta);
        const Matrix2 te = TransferMatrix::matrix_interface(Polarization::TE, 1.2, 1.5, 2.0, c.beta);
        const Matrix2 tm = TransferMatrix::matrix_interface(Polarization::TM, 1.2, 1.5, 2.0, c.beta);
        const Matrix2& nan_side = c.te_nan ? te : tm;
        const Matrix2& half_side = c.te_nan ? tm : te;
        for (const Complex z : {nan_side.m00, nan_side.m01, nan_side.m10, nan_side.m11}) {
            EXPECT_TRUE(std::isnan(z.re) && std::isnan(z.im)) << z;
        }
        // In the finite polarization one of the two terms is zero, so half the sum and half the
        // difference are both half the divisor up to sign, and the quotient is 0.5 in all four
        // entries.
        for (const Complex z : {half_side.m00, half_side.m01, half_side.m10, half_side.m11}) {
            EXPECT_EQ(z.re, 0.5) << z;
            EXPECT_EQ(z.im, 0.0) << z;
        }
    }
}

// At beta 0 each wave number is n * omega, so omega cancels and both forms reduce to (1 ± n_left /
// n_right) / 2. For 1.5 to 2.0 that is 0.875 on the diagonal and 0.125 off it.
TEST(TransferInterface, AtNormalIncidenceBothPolarizationsAgree) {
    for (const auto& [n_left, n_right] : {std::pair{1.5, 2.0}, std::pair{3.476, 1.444}}) {
        const Matrix2 te = TransferMatrix::matrix_interface(Polarization::TE, n_left, n_right, 1.3, 0.0);
        const Matrix2 tm = TransferMatrix::matrix_interface(Polarization::TM, n_left, n_right, 1.3, 0.0);
        const Complex diagonal{(1.0 + n_left / n_right) / 2.0, 0.0};
        const Complex off{(1.0 - n_left / n_right) / 2.0, 0.0};
        for (const Matrix2& m : {te, tm}) {
            EXPECT_TRUE(near(m.m00, diagonal, 4e-15));
            EXPECT_TRUE(near(m.m11, diagonal, 4e-15));
            EXPECT_TRUE(near(m.m01, off, 4e-15));
            EXPECT_TRUE(near(m.m10, off, 4e-15));
        }
    }
}

TEST(TransferInterface, KeepsTheContinuousQuantitiesAcrossTheInterface) {
    // a + b and w * (a - b) agree on both sides, w = kz (TE) or n^2 / kz (TM).
    const AmplitudePair left{{0.3, -0.2}, {1.1, 0.4}};
    for (const Polarization p : both) {
        // None of these values equals 1.8 or 2.4, so the TM weights below never divide by a zero
        // wave number.
        for (const double beta : {0.4, 1.7, 2.6}) {
            SCOPED_TRACE(::testing::Message() << name(p) << ", beta " << beta);
            const double n_left = 1.8;
            const double n_right = 2.4;
            const Complex kl = ondulo::normal_wave_number(n_left, 1.0, beta);
            const Complex kr = ondulo::normal_wave_number(n_right, 1.0, beta);
            const AmplitudePair right =
                TransferMatrix::matrix_interface(p, n_left, n_right, 1.0, beta) * left;
            // This holds because the half sum and half difference add up to the divisor: pp + q is
            // kr in TE and n_right^2 * kl in TM.
            EXPECT_TRUE(near(right.a + right.b, left.a + left.b, 1e-14));
            const Complex wl = p == Polarization::TE ? kl : ondulo::from_real(n_left * n_left) / kl;
            const Complex wr = p == Polarization::TE ? kr : ondulo::from_real(n_right * n_right) / kr;
            // The difference is scaled by the ratio of the weights, wl / wr, so multiplying by
            // each side's own weight must bring both to the same value.
            EXPECT_TRUE(near(wr * (right.a - right.b), wl * (left.a - left.b), 1e-13));
        }
    }
}

// ---------------------------------------------------------------------------
// Scattering coefficients

TEST(ScatteringInterface, MatchesTheWorkedExample) {
    const SMatrix te = ScatteringMatrix::matrix_interface(Polarization::TE, 13.0, 15.0, 1.0, 12.0);
    // With the half sum pp = 7, the transmissions are kR / pp = 9/7 and kL / pp = 5/7, and the
    // reflections are ±2/7.
    EXPECT_TRUE(near(te.S12, {9.0 / 7.0, 0.0}, 1e-15));
    EXPECT_TRUE(near(te.S22, {2.0 / 7.0, 0.0}, 1e-15));
    EXPECT_TRUE(near(te.S11, {-2.0 / 7.0, 0.0}, 1e-15));
    EXPECT_TRUE(near(te.S21, {5.0 / 7.0, 0.0}, 1e-15));
    const SMatrix tm = ScatteringMatrix::matrix_interface(Polarization::TM, 13.0, 15.0, 1.0, 12.0);
    // The same quotients with the weighted terms: 1521 / 1323 = 169/147 and 1125 / 1323 = 125/147.
    // The transfer matrix of this interface gives -m10 / m11 = +22/147, the opposite sign of S11,
    // so TM amplitudes of the two forms are not interchangeable.
    EXPECT_TRUE(near(tm.S12, {169.0 / 147.0, 0.0}, 1e-15));
    EXPECT_TRUE(near(tm.S22, {22.0 / 147.0, 0.0}, 1e-15));
    EXPECT_TRUE(near(tm.S11, {-22.0 / 147.0, 0.0}, 1e-15));
    EXPECT_TRUE(near(tm.S21, {125.0 / 147.0, 0.0}, 1e-15));
}

// A unit wave coming from the left makes the total 1 + S11 on its own side and S21 on the other,
// and the two must meet at the interface. S12 and S22 say the same for a wave from the right.
TEST(ScatteringInterface, TransmissionIsOnePlusReflection) {
    for (const Polarization p : both) {
        for (const double beta : {0.0, 1.3, 1.9, 2.7}) {
            SCOPED_TRACE(::testing::Message() << name(p) << ", beta " << beta);
            const SMatrix s = ScatteringMatrix::matrix_interface(p, 1.6, 2.2, 1.0, beta);
            EXPECT_TRUE(near(s.S21, ondulo::from_real(1.0) + s.S11, 1e-15));
            EXPECT_TRUE(near(s.S12, ondulo::from_real(1.0) + s.S22, 1e-15));
        }
    }
}

TEST(ScatteringInterface, EqualIndicesReflectNothing) {
    for (const Polarization p : both) {
        for (const double beta : {0.0, 1.0, 3.5}) {
            SCOPED_TRACE(::testing::Message() << name(p) << ", beta " << beta);
            const SMatrix s = ScatteringMatrix::matrix_interface(p, 1.5, 1.5, 2.0, beta);
            // The zero tolerance leaves no room for rounding: equal wave numbers must cancel
            // completely.
            EXPECT_TRUE(near(s.S11, {0.0, 0.0}, 0.0));
            EXPECT_TRUE(near(s.S22, {0.0, 0.0}, 0.0));
            EXPECT_TRUE(near(s.S12, {1.0, 0.0}, 0.0));
            EXPECT_TRUE(near(s.S21, {1.0, 0.0}, 0.0));
        }
    }
}

TEST(StarProduct, JoinsSectionsLikeTheirTransferMatrices) {
    // Joining the interface 1.5|2.0 to the interface 2.0|1.2 through zero
    // thickness is the interface 1.5|1.2.
    for (const Polarization p : both) {
        // The middle index 2.0 must drop out. That happens only if the star product sums all the
        // reflections back and forth between the two interfaces, not just the first pass.
        const SMatrix joined = ondulo::star_product(
            ScatteringMatrix::matrix_interface(p, 1.5, 2.0, 1.0, 1.3),
            ScatteringMatrix::matrix_interface(p, 2.0, 1.2, 1.0, 1.3));
        const SMatrix direct = ScatteringMatrix::matrix_interface(p, 1.5, 1.2, 1.0, 1.3);
        EXPECT_TRUE(near(joined.S11, direct.S11, 1e-14)) << name(p);
        EXPECT_TRUE(near(joined.S12, direct.S12, 1e-14)) << name(p);
        EXPECT_TRUE(near(joined.S21, direct.S21, 1e-14)) << name(p);
        EXPECT_TRUE(near(joined.S22, direct.S22, 1e-14)) << name(p);
    }
    // A section of zero thickness is the neutral element.
    const SMatrix a = ScatteringMatrix::matrix_interface(Polarization::TM, 1.5, 2.0, 1.0, 1.7);
    // Both transmissions are one and both reflections zero, as for a layer whose phase factor is
    // one.
    const SMatrix neutral{{1.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}, {1.0, 0.0}};
    // Tested on both sides, since the star product is not commutative and an error could hide in
    // one order.
    for (const SMatrix& c : {ondulo::star_product(a, neutral), ondulo::star_product(neutral, a)}) {
        EXPECT_TRUE(near(c.S11, a.S11, 0.0));
        EXPECT_TRUE(near(c.S12, a.S12, 0.0));
        EXPECT_TRUE(near(c.S21, a.S21, 0.0));
        EXPECT_TRUE(near(c.S22, a.S22, 0.0));
    }
}

TEST(ScatteringStack, InnerLayersOfTheOuterIndexOnlyShiftThePhase) {
    const std::vector<Layer> layers{{1.5, 1.0}, {1.5, 0.7}, {1.5, 1.9}, {1.5, 1.0}};
    for (const Polarization p : both) {
        for (const double beta : {0.8, 2.0}) {  // propagating, evanescent
            SCOPED_TRACE(::testing::Message() << name(p) << ", beta " << beta);
            const SMatrix s = ondulo::calculate_s_matrix(layers, p, 1.0, beta);
            // The factors multiply, so only the total inner thickness 0.7 + 1.9 = 2.6 counts. At
            // beta 2.0, kappa is about 1.323 and the product about exp(-3.44) = 0.032.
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
    for (const Polarization p : both) {
        SCOPED_TRACE(name(p));
        const SMatrix s = ondulo::calculate_s_matrix(layers, p, 1.0, 2.2);
        EXPECT_TRUE(near(s.S12, {0.0, 0.0}, 0.0));
        EXPECT_TRUE(near(s.S21, {0.0, 0.0}, 0.0));
        // Light reflected at the far interface would have to cross the layer twice, so with a zero
        // factor each reflection is exactly that of its own interface. A transfer matrix would
        // need the inverse factor exp(784), which overflows a double.
        EXPECT_TRUE(near(s.S11, ScatteringMatrix::matrix_interface(p, 3.0, 1.0, 1.0, 2.2).S11, 0.0));
        EXPECT_TRUE(near(s.S22, ScatteringMatrix::matrix_interface(p, 1.0, 2.5, 1.0, 2.2).S22, 0.0));
    }
}

// ---------------------------------------------------------------------------
// Amplitude recursion

TEST(Amplitudes, TwoLayersFollowTheClosedForm) {
    // The difference 1.7^2 - 1.5^2 is 0.64, so the left wave number is 0.8i, while the right one
    // is real. The expected amplitudes are therefore complex.
    const double beta = 1.7;
    const Complex kl = ondulo::normal_wave_number(1.5, 1.0, beta);  // evanescent
    const Complex kr = ondulo::normal_wave_number(2.0, 1.0, beta);  // propagating
    const auto pairs = ondulo::get_propagation_coefficients_transfer(
        {{1.5, 1.0}, {2.0, 1.0}}, Polarization::TE, 1.0, beta, {0.0, 0.0}, {1.0, 0.0});
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_TRUE(same_bits(pairs[0].a, {0.0, 0.0}));
    EXPECT_TRUE(same_bits(pairs[0].b, {1.0, 0.0}));
    const Complex two_kr = kr * ondulo::from_real(2.0);
    // Starting from (0, 1) picks the second column of the TE interface matrix: q / kr and pp / kr,
    // written here over 2 * kr.
    EXPECT_TRUE(near(pairs[1].a, (kr - kl) / two_kr, 1e-15));
    EXPECT_TRUE(near(pairs[1].b, (kl + kr) / two_kr, 1e-15));
}

TEST(Amplitudes, OneIndexThroughoutOnlyShiftsThePhase) {
    const std::vector<Layer> layers{{1.7, 2.0}, {1.7, 0.4}, {1.7, 1.1}, {1.7, 0.0}, {1.7, 3.0}};
    const Complex a0{0.3, 0.1};
    const Complex b0{-0.7, 0.5};
    for (const Polarization p : both) {
        for (const double beta : {0.9, 2.3}) {
            SCOPED_TRACE(::testing::Message() << name(p) << ", beta " << beta);
            const Complex kz = ondulo::normal_wave_number(1.7, 1.0, beta);
            const auto pairs =
                ondulo::get_propagation_coefficients_transfer(layers, p, 1.0, beta, a0, b0);
            ASSERT_EQ(pairs.size(), layers.size());
            // The running distance from the first interface. It starts at zero because pair 1 is
            // taken right at that interface, and the thickness of layer 0 plays no part.
            double s = 0.0;
            for (std::size_t j = 1; j < layers.size(); ++j) {
                const Complex forward = ondulo::cexp(Complex{0.0, 1.0} * kz * ondulo::from_real(s));
                const Complex backward = ondulo::cexp(Complex{0.0, -1.0} * kz * ondulo::from_real(s));
                // In the evanescent case the b wave grows with distance and its rounding error
                // grows with it, so the tolerance follows. At beta 2.3 and s = 1.5 the factor is
                // about exp(2.32) = 10.
                const double scale = std::exp(std::fabs(kz.im) * s);
                EXPECT_TRUE(near(pairs[j].a, a0 * forward, 1e-14 * scale)) << "layer " << j;
                EXPECT_TRUE(near(pairs[j].b, b0 * backward, 1e-14 * scale)) << "layer " << j;
                // Added after the checks, because pair j is taken before its own layer is crossed.
                // The distances used are 0, 0.4, 1.5 and 1.5.
                s += layers[j].d;
            }
        }
    }
}

TEST(Amplitudes, AZeroThicknessLayerOnlyCrossesItsInterfaces) {
    const std::vector<Layer> layers{{1.4, 1.0}, {2.0, 0.6}, {2.6, 0.0}, {1.0, 1.0}};
    for (const Polarization p : both) {
        SCOPED_TRACE(name(p));
        const auto pairs = ondulo::get_propagation_coefficients_transfer(
            layers, p, 1.0, 1.8, {0.0, 0.0}, {1.0, 0.0});
        ASSERT_EQ(pairs.size(), 4u);
        // Propagation through the 2.6 layer is the identity, so pair 3 is the last interface
        // applied to pair 2 with no further rounding.
        const AmplitudePair crossed =
            TransferMatrix::matrix_interface(p, 2.6, 1.0, 1.0, 1.8) * pairs[2];
        EXPECT_TRUE(near(pairs[3].a, crossed.a, 0.0));
        EXPECT_TRUE(near(pairs[3].b, crossed.b, 0.0));
    }
}

// The recursion applies the matrices in the reverse order of the stack product. The two still
// agree because interface and propagation matrices are symmetric: transposing the recursion gives
// the row (0, 1) times the stack matrix, which is its bottom row.
TEST(Amplitudes, LastPairIsTheStackMatrixBottomRow) {
    const std::vector<Layer> layers{{1.0, 2.0}, {1.7, 0.8}, {1.3, 0.4}, {2.1, 1.2}, {1.45, 3.0}};
    for (const Polarization p : both) {
        for (const double beta : {0.5, 1.2, 1.6, 2.0}) {
            SCOPED_TRACE(::testing::Message() << name(p) << ", beta " << beta);
            const auto pairs = ondulo::get_propagation_coefficients_transfer(
                layers, p, 1.0, beta, {0.0, 0.0}, {1.0, 0.0});
            ASSERT_EQ(pairs.size(), layers.size());
            const Matrix2 t = ondulo::calculate_t_matrix(layers, p, 1.0, beta);
            // The entries can grow large in evanescent layers, so the error is measured against
            // m11; the added 1 keeps the tolerance from shrinking when m11 is small.
            const double scale = std::hypot(t.m11.re, t.m11.im) + 1.0;
            EXPECT_TRUE(near(pairs.back().a, t.m10, 1e-13 * scale));
            EXPECT_TRUE(near(pairs.back().b, t.m11, 1e-13 * scale));
        }
    }
}

}  // namespace
