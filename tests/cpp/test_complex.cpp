// Complex arithmetic of the matrix methods: division, principal square root,
// exponential with its infinite and NaN cases, the normal wave number.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "complex.hpp"
#include "helpers.hpp"

namespace {

using ondulo::Complex;
using testing_support::same_bits;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct UnaryCase {
    const char* name;
    Complex input;
    Complex expected;
};

TEST(ComplexSquareRoot, FollowsThePrincipalBranchWithSignedZeros) {
    const UnaryCase cases[] = {
        {"negative real, +0", {-4.0, 0.0}, {0.0, 2.0}},
        {"negative real, -0", {-4.0, -0.0}, {0.0, -2.0}},
        {"positive imaginary axis", {0.0, 2.0}, {1.0, 1.0}},
        {"negative imaginary axis", {0.0, -2.0}, {1.0, -1.0}},
        {"positive real, +0", {4.0, 0.0}, {2.0, 0.0}},
        {"positive real keeps -0", {4.0, -0.0}, {2.0, -0.0}},
        {"minus zero", {-0.0, 0.0}, {0.0, 0.0}},
        {"general", {3.0, 4.0}, {2.0, 1.0}},
        {"general, lower half", {-3.0, -4.0}, {1.0, -2.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Complex root = ondulo::csqrt(c.input);
        if (c.input.re == 0.0 || c.input.im == 0.0) {
            EXPECT_TRUE(same_bits(root, c.expected));
        } else {
            EXPECT_TRUE(testing_support::near(root, c.expected, 1e-15));
        }
    }
    const Complex with_nan = ondulo::csqrt({nan, 1.0});
    EXPECT_TRUE(std::isnan(with_nan.re) && std::isnan(with_nan.im));
}

// An argument the compiler cannot see, so that a maths function called on it
// runs in the C library the program is linked with. On a constant, the
// compiler may evaluate the call itself with the maths library it runs on:
// zig, for one, makes exp(1) an ulp larger than musl's.
double at_run_time(double x) {
    volatile double hidden = x;
    return hidden;
}

TEST(ComplexExponential, HandlesInfiniteAndNaNArguments) {
    const double one = at_run_time(1.0);
    const double two = at_run_time(2.0);
    const UnaryCase cases[] = {
        {"-inf + i*inf", {-inf, inf}, {0.0, 0.0}},
        {"-inf + i*NaN", {-inf, nan}, {0.0, 0.0}},
        {"-inf + i (general rule)", {-inf, 1.0}, {0.0 * std::cos(one), 0.0 * std::sin(one)}},
        {"+inf + 0i", {inf, 0.0}, {inf, 0.0}},
        {"+inf - 0i", {inf, -0.0}, {inf, -0.0}},
        {"+inf + i*inf", {inf, inf}, {inf, nan}},
        {"+inf + i*NaN", {inf, nan}, {inf, nan}},
        {"+inf + i (general rule)", {inf, 1.0}, {inf, inf}},
        {"NaN + 0i", {nan, 0.0}, {nan, 0.0}},
        {"NaN - 0i", {nan, -0.0}, {nan, -0.0}},
        {"NaN + i", {nan, 1.0}, {nan, nan}},
        {"0 + 0i", {0.0, 0.0}, {1.0, 0.0}},
        {"0 - 0i", {0.0, -0.0}, {1.0, -0.0}},
        {"real", {1.0, 0.0}, {std::exp(one), 0.0}},
        {"imaginary", {0.0, 2.0}, {std::cos(two), std::sin(two)}},
        {"overflow", {710.0, 1.0}, {inf, inf}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(same_bits(ondulo::cexp(c.input), c.expected));
    }
}

// The general rule with both library calls always made.
Complex exp_with_every_call(double x, double y) {
    double s;
    double c;
    ::sincos(y, &s, &c);
    const double e = std::exp(x);
    return Complex{e * c, e * s};
}

TEST(ComplexExponential, LeavingOutExactCallsGivesTheSameBits) {
    const double parts[] = {0.0,  -0.0, 1e-300, -1e-300, 0.5,  -0.5, 1.0,  -3.75, 709.5,
                            710.0, -746.0, 1e10, -1e10,  inf,  -inf, nan,  -nan};
    for (const double re : parts) {
        for (const double im : parts) {
            if (std::isinf(re) || (std::isnan(re) && im == 0.0)) continue;  // special cases
            SCOPED_TRACE(::testing::Message() << re << " + " << im << "i");
            EXPECT_TRUE(same_bits(ondulo::cexp({re, im}), exp_with_every_call(re, im)));
        }
    }
}

TEST(ComplexDivision, ByZeroGivesNaNParts) {
    for (const Complex dividend : {Complex{1.0, 1.0}, Complex{0.0, 0.0}, Complex{-2.0, 0.0}}) {
        const Complex q = dividend / Complex{0.0, 0.0};
        EXPECT_TRUE(std::isnan(q.re) && std::isnan(q.im)) << dividend << " / 0 = " << q;
    }
}

TEST(ComplexDivision, IsUnscaled) {
    EXPECT_TRUE(same_bits(Complex{1.0, 2.0} / Complex{3.0, 4.0}, Complex{11.0 / 25.0, 2.0 / 25.0}));
    // |b|^2 overflows without scaling: the quotient of two huge equal numbers is NaN, not 1.
    const Complex huge{1e200, 1e200};
    const Complex q = huge / huge;
    EXPECT_TRUE(std::isnan(q.re)) << q;
}

TEST(NormalWaveNumber, IsRealBelowAndPositiveImaginaryAboveTheLightLine) {
    // n*omega = 5
    const struct {
        double beta;
        Complex kz;
    } cases[] = {{0.0, {5.0, 0.0}},  {3.0, {4.0, 0.0}},   {-3.0, {4.0, 0.0}},
                 {13.0, {0.0, 12.0}}, {-13.0, {0.0, 12.0}}, {5.0, {0.0, 0.0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.beta);
        EXPECT_TRUE(same_bits(ondulo::normal_wave_number(2.5, 2.0, c.beta), c.kz));
    }
}

}  // namespace
