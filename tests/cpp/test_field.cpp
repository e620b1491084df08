// Field components on the grid, the trapezoidal power integral, and the
// normalised mode profiles of TE and TM modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "errors.hpp"
#include "helpers.hpp"
#include "multilayer.hpp"

namespace {

using ondulo::AmplitudePair;
using ondulo::BackEnd;
using ondulo::Complex;
using ondulo::FieldData;
using ondulo::GridData;
using ondulo::Layer;
using ondulo::ModeNotFound;
using ondulo::MultiLayer;
using ondulo::Polarization;
using testing_support::near;
using testing_support::same_bits;
using testing_support::stack_of;

// Inverse cosine gives pi to double precision without the non-standard M_PI macro; it enters below
// as 2 * pi / 1.55.
const double pi = std::acos(-1.0);

// std::hypot avoids overflow and underflow in the squares, so a very small tail of a profile keeps
// a non-zero magnitude whose logarithm can still be taken.
double magnitude(Complex z) { return std::hypot(z.re, z.im); }

// ---------------------------------------------------------------------------
// Component evaluator

TEST(FieldComponent, GivesOneValuePerSampleWithAPlusBAtEachReference) {
    // Samples -1, -0.75, ..., 1.25; x = 0 opens layer 1 and x = 0.5 layer 2.
    const MultiLayer stack = stack_of({{1.5, 1.0}, {2.0, 0.5}, {1.2, 1.0}}, 0.25);
    // The extent 2.5 at step 0.25 gives 10 samples, split as {0, 4, 6, 10}, with reference
    // positions {0, 0, 0.5, 1.5}. These positions and the step are exact in binary, so samples 4
    // and 6 fall exactly on their references.
    const GridData grid = ondulo::get_grid_data(stack);
    // One pair per layer: a multiplies e^{i kz xi} and b multiplies e^{-i kz xi}, where xi is the
    // distance from the layer's reference position.
    const std::vector<AmplitudePair> amplitudes{
        {{0.0, 0.0}, {1.0, 0.0}}, {{0.3, -0.1}, {0.7, 0.2}}, {{-0.4, 0.9}, {0.25, 0.5}}};
    // With omega = 1, beta is compared directly with the indices 1.5, 2.0 and 1.2. The value 1.0
    // propagates in all three layers, 1.7 only in the middle one, and 2.5 is evanescent
    // everywhere, so both real and imaginary kz are covered.
    for (const double beta : {1.0, 1.7, 2.5}) {
        SCOPED_TRACE(beta);
        const auto values = ondulo::get_field_componet(stack.layers, amplitudes, 1.0, beta, grid);
        ASSERT_EQ(values.size(), grid.x.size());
        // Here xi is 0 and both exponentials are exactly 1, so the sum must come out without any
        // rounding beyond that of a + b itself.
        EXPECT_TRUE(same_bits(values[4], amplitudes[1].a + amplitudes[1].b));
        EXPECT_TRUE(same_bits(values[6], amplitudes[2].a + amplitudes[2].b));
        // In order of the samples, each evaluated in its own layer.
        for (std::size_t layer = 0; layer < 3; ++layer) {
            const Complex kz = ondulo::normal_wave_number(stack.layers[layer].n, 1.0, beta);
            for (auto s = grid.sample_bounds[layer]; s < grid.sample_bounds[layer + 1]; ++s) {
                // Layers 0 and 1 share the reference x = 0, because boundaries[0] and
                // boundaries[1] are both 0. In layer 0 xi is therefore negative, running from -1
                // to -0.25, while in the later layers it starts at 0.
                const double xi = grid.x[s] - grid.boundaries[layer];
                // The comparison is on bits, so the order of the operations matters: rearranging
                // this expression, for instance by factoring out i, could change the last digit
                // and fail the test.
                const Complex expected =
                    amplitudes[layer].a * ondulo::cexp(kz * Complex{0.0, xi}) +
                    amplitudes[layer].b * ondulo::cexp(kz * Complex{0.0, -xi});
                EXPECT_TRUE(same_bits(values[s], expected)) << "sample " << s;
            }
        }
    }
}

// Half the sum of e^{i t} and e^{-i t} is cos t, and half their difference is i sin t. The cosine
// must therefore be purely real and the sine purely imaginary, which fixes the signs in both
// exponents.
TEST(FieldComponent, EqualAmplitudesGiveCosineAndOppositeOnesSine) {
    const MultiLayer stack = stack_of({{2.0, 3.0}}, 0.1);
    const GridData grid = ondulo::get_grid_data(stack);
    const double beta = 1.0;
    // kz^2 = (n * omega)^2 - beta^2 = 4 - 1 = 3.
    const double kz = std::sqrt(3.0);
    const auto cosine = ondulo::get_field_componet(
        stack.layers, {{{0.5, 0.0}, {0.5, 0.0}}}, 1.0, beta, grid);
    const auto sine = ondulo::get_field_componet(
        stack.layers, {{{0.5, 0.0}, {-0.5, 0.0}}}, 1.0, beta, grid);
    ASSERT_EQ(cosine.size(), grid.x.size());
    ASSERT_EQ(sine.size(), grid.x.size());
    for (std::size_t s = 0; s < grid.x.size(); ++s) {
        const double xi = grid.x[s];  // layer 0 is measured from the first interface
        EXPECT_TRUE(near(cosine[s], {std::cos(kz * xi), 0.0}, 1e-14)) << xi;
        EXPECT_TRUE(near(sine[s], {0.0, std::sin(kz * xi)}, 1e-14)) << xi;
    }
}

// A plain product of zero and an infinite exponential would be NaN, so a term with a zero
// amplitude has to yield zero whatever its exponential does. EXPECT_EQ takes -0.0 and 0.0 as
// equal, so the sign of the zeros is not tested here.
TEST(FieldComponent, ZeroAmplitudesGiveExactZerosEvenWhereTheExponentialOverflows) {
    // kappa = sqrt(12) in layer 0 and 3 in layer 1: e^{kappa * 400} overflows
    // at the far samples of both layers.
    const MultiLayer stack = stack_of({{1.0, 400.0}, {2.0, 400.0}}, 1.0);
    const GridData grid = ondulo::get_grid_data(stack);
    const double beta = std::sqrt(13.0);
    const auto zeros = ondulo::get_field_componet(
        stack.layers, {{{0.0, 0.0}, {0.0, -0.0}}, {{-0.0, 0.0}, {0.0, 0.0}}}, 1.0, beta, grid);
    ASSERT_EQ(zeros.size(), grid.x.size());
    for (const Complex z : zeros) {
        EXPECT_EQ(z.re, 0.0);
        EXPECT_EQ(z.im, 0.0);
    }
    // Only the decaying term carries an amplitude: finite everywhere.
    const auto decaying = ondulo::get_field_componet(
        stack.layers, {{{0.0, 0.0}, {1.0, 0.0}}, {{1.0, 0.0}, {0.0, 0.0}}}, 1.0, beta, grid);
    // In layer 0 xi is negative, so the b term decays away from the interface; in layer 1 xi is
    // positive and the a term does. The partner of each has a zero amplitude but an exponential
    // that overflows far out, and must not spoil the sum.
    for (std::size_t s = 0; s < decaying.size(); ++s) {
        ASSERT_TRUE(std::isfinite(decaying[s].re) && std::isfinite(decaying[s].im)) << s;
    }
    EXPECT_EQ(decaying.front().re, 0.0);  // e^{-1200} underflows
    // Sample 400 lies at x = 0, the reference of layer 1, where the exponential is 1 and the
    // amplitude a = 1 comes through unchanged.
    EXPECT_NEAR(decaying[400].re, 1.0, 1e-15);
    // A growing term with an amplitude still overflows: nothing is hidden.
    const auto growing = ondulo::get_field_componet(
        stack.layers, {{{1.0, 0.0}, {0.0, 0.0}}, {{0.0, 0.0}, {1.0, 0.0}}}, 1.0, beta, grid);
    // The exponent is about 1386 at the first sample, against the limit of about 709 for a double.
    // Either infinity or NaN satisfies this check.
    EXPECT_FALSE(std::isfinite(growing.front().re));
    EXPECT_FALSE(std::isfinite(growing.back().re));
}

// The evaluator indexes layers, amplitudes, boundaries and samples together, so their sizes have
// to agree. Each case below breaks one of these agreements and leaves the rest intact.
TEST(FieldComponent, GridAndAmplitudesOfAnotherStackAreInternalFailures) {
    const MultiLayer stack = stack_of({{1.5, 1.0}, {2.0, 0.5}, {1.2, 1.0}}, 0.25);
    const GridData grid = ondulo::get_grid_data(stack);
    const std::vector<AmplitudePair> three(3, AmplitudePair{{1.0, 0.0}, {1.0, 0.0}});
    // The matching input has to pass first; otherwise the failures expected below could come from
    // something other than the mismatch.
    ASSERT_NO_THROW(ondulo::get_field_componet(stack.layers, three, 1.0, 1.0, grid));

    const std::vector<AmplitudePair> two(three.begin(), three.begin() + 2);
    EXPECT_THROW(ondulo::get_field_componet(stack.layers, two, 1.0, 1.0, grid),
                 ondulo::InternalFailure);
    // Now the layers are one short, while the amplitudes and the grid still agree with each other.
    const std::vector<Layer> fewer(stack.layers.begin(), stack.layers.begin() + 2);
    EXPECT_THROW(ondulo::get_field_componet(fewer, three, 1.0, 1.0, grid), ondulo::InternalFailure);

    GridData broken = grid;
    // Three layers need four reference positions; two remain.
    broken.boundaries.resize(2);
    EXPECT_THROW(ondulo::get_field_componet(stack.layers, three, 1.0, 1.0, broken),
                 ondulo::InternalFailure);
    broken = grid;
    // The ends 0 and 10 are still right, so only the order is wrong: layer 1 would run from sample
    // 6 back to 4.
    broken.sample_bounds = {0, 6, 4, 10};
    EXPECT_THROW(ondulo::get_field_componet(stack.layers, three, 1.0, 1.0, broken),
                 ondulo::InternalFailure);
    broken = grid;
    // The bounds rise as they should, but the last one is 11 while the grid has 10 samples, so the
    // last layer would reach past the end of x.
    broken.sample_bounds = {0, 4, 6, 11};
    EXPECT_THROW(ondulo::get_field_componet(stack.layers, three, 1.0, 1.0, broken),
                 ondulo::InternalFailure);
}

// ---------------------------------------------------------------------------
// Trapezoidal rule

TEST(Trapezoid, IntegratesOnTheUniformGrid) {
    // The rule is (sum of values - half of the first and last) * step: (3 - 1) * 1 = 2. Real and
    // imaginary parts are summed independently, as the next case shows.
    EXPECT_TRUE(same_bits(ondulo::integrate_trapezoid({0.0, 1.0, 2.0}, {{1, 0}, {1, 0}, {1, 0}}),
                          Complex{2.0, 0.0}));
    EXPECT_TRUE(same_bits(ondulo::integrate_trapezoid({0.0, 1.0, 2.0}, {{1, 1}, {1, 1}, {1, 1}}),
                          Complex{2.0, 2.0}));
    // x^2 on 0, 0.5, 1: (0 + 0.25 + 1 - 0.5) * 0.5; only the first step is read.
    EXPECT_TRUE(same_bits(ondulo::integrate_trapezoid({0.0, 0.5, 7.0}, {{0, 0}, {0.25, 0}, {1, -2}}),
                          Complex{0.375, -0.5}));
    // A descending grid has a negative step, and the integral takes its sign: (1 + 3 - 2) * (2 -
    // 3) = -2.
    EXPECT_TRUE(same_bits(ondulo::integrate_trapezoid({3.0, 2.0}, {{1, 0}, {3, 0}}), Complex{-2.0, 0.0}));
}

// The first case also fixes the text of the failure, so it catches the exception by hand instead
// of using EXPECT_THROW.
TEST(Trapezoid, RefusesMismatchedOrTooShortInput) {
    try {
        ondulo::integrate_trapezoid({0.0, 1.0, 2.0}, {{1, 0}, {1, 0}});
        // Without this line a call that returned normally would pass unnoticed.
        ADD_FAILURE() << "no failure for unequal lengths";
    } catch (const ondulo::InternalFailure& failure) {
        EXPECT_STREQ(failure.what(), "The length of the input vectors must be the same");
    }
    // The step is the distance between the first two samples, so a single sample has none. Here
    // and in the empty case the lengths agree, so it is the minimum length that is tested.
    EXPECT_THROW(ondulo::integrate_trapezoid({0.0}, {{1, 0}}), ondulo::InternalFailure);
    EXPECT_THROW(ondulo::integrate_trapezoid({}, {}), ondulo::InternalFailure);
}

// ---------------------------------------------------------------------------
// Mode profiles

struct ModeCase {
    const char* name;
    std::vector<Layer> layers;
    // The wave number in a layer is n * omega, so omega is measured in inverse units of the
    // thicknesses.
    double omega;
    // The step has to be small against 1 / kz, since derivative_relation uses central differences.
    // In the silicon film kz is at most 3.476 * 4.05 = 14.1, so a step of 0.001 gives a relative
    // error of (14.1 * 0.001)^2 / 6, about 3e-5, inside its 1e-4 tolerance.
    double step;
    // Counted from 0.
    ondulo::target_size mode;
};

// Each case runs for TE and for TM, so a stack added here must carry its mode in both
// polarizations or solve throws. The outer layers also need more than 10 samples each for
// expect_decay.
const ModeCase modes[] = {
    {"symmetric slab, mode 0", {{1.5, 4.0}, {2.0, 3.0}, {1.5, 4.0}}, 1.0, 0.005, 0},
    {"symmetric slab, mode 1", {{1.5, 4.0}, {2.0, 3.0}, {1.5, 4.0}}, 1.0, 0.005, 1},
    {"silicon film", {{1.444, 1.0}, {3.476, 0.6}, {1.0, 1.0}}, 2.0 * pi / 1.55, 0.001, 0},
    {"five layers", {{1.0, 2.0}, {1.7, 0.8}, {1.3, 0.4}, {2.1, 1.2}, {1.45, 2.0}}, 3.0, 0.001, 0},
    {"five layers, mode 1", {{1.0, 2.0}, {1.7, 0.8}, {1.3, 0.4}, {2.1, 1.2}, {1.45, 2.0}}, 3.0, 0.001, 1},
};

// The grid is kept beside the field because the checks need its layer ranges and reference
// positions, not just the sample positions.
struct Mode {
    double n_eff;
    FieldData field;
    GridData grid;
};

// Finds the effective index and the profile by two separate calls with the same arguments, so the
// checks can hold the field against the index that neff reports.
Mode solve(const ModeCase& c, Polarization p) {
    const MultiLayer stack = stack_of(c.layers, c.step);
    auto n_eff = ondulo::neff(stack, c.omega, p, c.mode);
    auto field = ondulo::field(stack, c.omega, p, c.mode);
    // GoogleTest's fatal assertions work only in functions returning void. An exception ends the
    // calling test with a failure that names the stack and the mode.
    if (!std::holds_alternative<double>(n_eff) || !std::holds_alternative<FieldData>(field)) {
        throw std::runtime_error(std::string("no mode ") + std::to_string(c.mode) + " in " + c.name);
    }
    return Mode{std::get<double>(n_eff), std::get<FieldData>(std::move(field)),
                ondulo::get_grid_data(stack)};
}

// The largest magnitude serves as the scale for tolerances, because single samples may be close to
// zero at a node or far out in the tail. An empty list gives 0.
double peak(const std::vector<Complex>& values) {
    double top = 0.0;
    for (const Complex z : values) top = std::max(top, magnitude(z));
    return top;
}

// The step across each inner interface is no larger than the steps next to
// it: a quantity that jumps at an interface fails this, a continuous one
// changes there as it does between any two neighbouring samples.
::testing::AssertionResult continuous(const std::vector<Complex>& values, const GridData& grid) {
    const double scale = peak(values);
    // The first and last bounds are the outer edges of the stack, so only the interfaces between
    // two layers are visited.
    for (std::size_t k = 1; k + 1 < grid.sample_bounds.size(); ++k) {
        const std::size_t i = grid.sample_bounds[k];
        // Two samples before the interface and two from it onwards are needed; an interface too
        // close to either end is passed over.
        if (i < 2 || i + 1 >= values.size()) continue;
        const double across = magnitude(values[i] - values[i - 1]);
        const double before = magnitude(values[i - 1] - values[i - 2]);
        const double after = magnitude(values[i + 1] - values[i]);
        // The factor 3 leaves room for a change of slope at the interface: next to steps of 0.010
        // and 0.012 a step of up to 0.036 passes. The second term keeps rounding noise from
        // counting as a jump where the profile is flat.
        if (across > 3.0 * std::max(before, after) + 1e-12 * scale) {
            return ::testing::AssertionFailure()
                   << "jump of " << across << " at interface " << k << " (neighbouring steps "
                   << before << ", " << after << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult all_zero(const std::vector<Complex>& values) {
    // The comparison is by value with no tolerance, so negative zeros pass but the smallest
    // rounding residue does not.
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i].re != 0.0 || values[i].im != 0.0) {
            return ::testing::AssertionFailure() << "sample " << i << " is " << values[i];
        }
    }
    return ::testing::AssertionSuccess();
}

// The flux is Ex * conj(Hy) - Ey * conj(Hx), the component of E x H* along the propagation
// direction, with no factor 1/2. In a TE mode only the second product is non-zero, and with Hx =
// -n_eff * Ey / Z0 it becomes n_eff * |Ey|^2 / Z0, which is positive.
Complex power(const FieldData& f) {
    std::vector<Complex> flux;
    for (std::size_t i = 0; i < f.x.size(); ++i) {
        flux.push_back(f.Ex[i] * ondulo::conj(f.Hy[i]) - f.Ey[i] * ondulo::conj(f.Hx[i]));
    }
    // Unit power refers to this trapezoidal sum over the samples, not to the exact integral of the
    // profile.
    return ondulo::integrate_trapezoid(f.x, flux);
}

// ln|F| falls off at the rate kappa of the medium, moving away from the stack.
void expect_decay(const std::vector<Complex>& principal, const GridData& grid,
                  const std::vector<Layer>& layers, double omega, double beta) {
    // The root is real only if beta exceeds n * omega in the outer layer, as it does for a guided
    // mode. Otherwise it is NaN and the comparisons below fail.
    const double kappa_first = std::sqrt(beta * beta - std::pow(layers.front().n * omega, 2));
    const double kappa_last = std::sqrt(beta * beta - std::pow(layers.back().n * omega, 2));
    const std::size_t first_end = grid.sample_bounds[1];
    const std::size_t last_start = grid.sample_bounds[layers.size() - 1];
    const std::size_t n = grid.x.size();
    // These guards keep the slopes from resting on a handful of samples. A fatal assertion here
    // returns from this helper only, not from the test that called it.
    ASSERT_GT(first_end, 10u);
    ASSERT_LT(last_start + 10, n);
    // For a pure exponential the difference of logarithms over the distance is the exact rate,
    // however large the step. That is why the tolerance can be 1e-9, far tighter than for the
    // finite differences in derivative_relation.
    const auto slope = [&](std::size_t i, std::size_t j) {
        return (std::log(magnitude(principal[j])) - std::log(magnitude(principal[i]))) /
               (grid.x[j] - grid.x[i]);
    };
    // Towards the stack the field grows in the first layer, hence the positive rate; in the last
    // layer it falls with x, hence the minus sign below.
    EXPECT_NEAR(slope(0, first_end - 1), kappa_first, 1e-9 * kappa_first);
    EXPECT_NEAR(slope(last_start, n - 1), -kappa_last, 1e-9 * kappa_last);
}

// Inside every layer, `derived` equals factor(layer) * d(principal)/dx, the
// derivative taken as a central difference over the neighbouring samples.
template <class Factor>
::testing::AssertionResult derivative_relation(const std::vector<Complex>& principal,
                                               const std::vector<Complex>& derived,
                                               const GridData& grid, Factor factor) {
    const double scale = peak(derived);
    for (std::size_t layer = 0; layer + 1 < grid.sample_bounds.size(); ++layer) {
        const Complex f = factor(layer);
        // The first and last samples of a layer are left out so that both neighbours lie in the
        // same layer: the slope may change abruptly at an interface. A layer with samples 0 to 3
        // is checked at 1 and 2, and one with fewer than three samples not at all.
        for (std::size_t i = grid.sample_bounds[layer] + 1; i + 1 < grid.sample_bounds[layer + 1];
             ++i) {
            const Complex slope = (principal[i + 1] - principal[i - 1]) /
                                  ondulo::from_real(grid.x[i + 1] - grid.x[i - 1]);
            const Complex expected = f * slope;
            if (!near(derived[i], expected, 1e-4 * scale)) {
                return ::testing::AssertionFailure() << "layer " << layer << ", sample " << i
                                                     << ": " << derived[i] << " against "
                                                     << expected;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

using Component = std::vector<Complex> FieldData::*;

// A derived component and the factor that relates it to the principal one in
// each layer: derived = factor * principal, or factor * d(principal)/dx.
struct Relation {
    Component derived;
    // A plain function pointer suffices because the lambdas in the table capture nothing. beta is
    // omega * n_eff.
    Complex (*factor)(const Layer& layer, double omega, double beta);
};

// What the profile of a mode of one polarization looks like.
struct ProfileShape {
    Polarization polarization;
    Component principal;
    // Components that must be exactly zero, without tolerance.
    std::vector<Component> zero;
    std::vector<Component> continuous;
    std::vector<Component> jumping;  // the normal component jumps with the permittivity
    // The test evaluates these factors with the first layer only and applies them to all samples,
    // so a factor listed here must not depend on the layer.
    std::vector<Relation> proportional;
    // These factors are evaluated anew in each layer and may depend on its index.
    std::vector<Relation> derivatives;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of ProfileShape. Without it a parameter would be printed as raw bytes.
void PrintTo(const ProfileShape& shape, std::ostream* out) {
    *out << testing_support::name(shape.polarization);
}

// Squaring makes the result independent of which sign of the root normal_wave_number returns. It
// is negative in an evanescent layer.
Complex kz_squared(const Layer& layer, double omega, double beta) {
    const Complex kz = ondulo::normal_wave_number(layer.n, omega, beta);
    return kz * kz;
}

const ProfileShape shapes[] = {
    {Polarization::TE,
     &FieldData::Ey,
     {&FieldData::Ex, &FieldData::Ez, &FieldData::Hy},
     {&FieldData::Ey, &FieldData::Hz},
     {},
     // Hx = -n_eff * Ey / Z0
     {{&FieldData::Hx,
       [](const Layer&, double omega, double beta) {
           // beta / omega is n_eff, the same in every layer, so this relation can stand among the
           // proportional ones.
           return ondulo::from_real(-(beta / omega) / ondulo::Z0);
       }}},
     // Hz = dEy/dx / (i * omega * Z0)
     {{&FieldData::Hz,
       [](const Layer&, double omega, double) {
           return Complex{1.0, 0.0} / (Complex{0.0, omega} * ondulo::from_real(ondulo::Z0));
       }}}},
    {Polarization::TM,
     &FieldData::Ez,
     {&FieldData::Ey, &FieldData::Hx, &FieldData::Hz},
     {&FieldData::Ez, &FieldData::Hy},
     {&FieldData::Ex},
     {},
     // Ex = (i * beta / kz^2) dEz/dx and Hy = (i * omega * n^2 / (kz^2 * Z0)) dEz/dx
     {{&FieldData::Ex,
       [](const Layer& layer, double omega, double beta) {
           return Complex{0.0, beta} / kz_squared(layer, omega, beta);
       }},
      {&FieldData::Hy,
       [](const Layer& layer, double omega, double beta) {
           // Dividing the two TM factors gives Ex / Hy = beta * Z0 / (omega * n^2). Hy is
           // continuous, so Ex changes by the inverse ratio of n^2: going from n = 1.5 to 2.0 it
           // drops to 2.25 / 4 = 0.5625 of its value.
           return Complex{0.0, omega * layer.n * layer.n} /
                  (kz_squared(layer, omega, beta) * ondulo::from_real(ondulo::Z0));
       }}}},
};

class ModeProfile : public ::testing::TestWithParam<ProfileShape> {};

// The shape says what to expect of each component, and the loop holds it against every stack in
// modes. Sizes come first, since the later checks index all components by the same sample number.
TEST_P(ModeProfile, HasTheComponentsOfItsPolarizationNormalisedToUnitPower) {
    const ProfileShape& shape = GetParam();
    for (const ModeCase& c : modes) {
        SCOPED_TRACE(c.name);
        const Mode m = solve(c, shape.polarization);
        const FieldData& f = m.field;
        const std::size_t n = m.grid.x.size();
        // The factors take beta, whereas neff returns beta / omega.
        const double beta = c.omega * m.n_eff;
        EXPECT_EQ(f.x, m.grid.x);
        for (const auto* component : {&f.Ex, &f.Ey, &f.Ez, &f.Hx, &f.Hy, &f.Hz}) {
            ASSERT_EQ(component->size(), n);
        }
        for (const Component zero : shape.zero) EXPECT_TRUE(all_zero(f.*zero));
        EXPECT_TRUE(near(power(f), {1.0, 0.0}, 1e-12));
        for (const Component smooth : shape.continuous) EXPECT_TRUE(continuous(f.*smooth, m.grid));
        // The continuity check does see a jump where there is one.
        for (const Component normal : shape.jumping) EXPECT_FALSE(continuous(f.*normal, m.grid));

        const std::vector<Complex>& principal = f.*shape.principal;
        for (const Relation& relation : shape.proportional) {
            const std::vector<Complex>& derived = f.*relation.derived;
            // The tolerance is relative to the peak, since near a node or in the tail a relative
            // error per sample would be meaningless.
            const double scale = peak(derived);
            for (std::size_t i = 0; i < n; ++i) {
                const Complex expected =
                    relation.factor(c.layers[0], c.omega, beta) * principal[i];
                ASSERT_TRUE(near(derived[i], expected, 1e-13 * scale)) << "sample " << i;
            }
        }
        for (const Relation& relation : shape.derivatives) {
            // The lambda turns the layer number that derivative_relation passes into that layer's
            // data, with omega and beta of this mode.
            EXPECT_TRUE(derivative_relation(principal, f.*relation.derived, m.grid,
                                            [&](std::size_t layer) {
                                                return relation.factor(c.layers[layer], c.omega,
                                                                       beta);
                                            }));
        }
        expect_decay(principal, m.grid, c.layers, c.omega, beta);
    }
}

// The prefix makes the suite Polarizations/ModeProfile, which keeps it apart from the plain
// ModeProfile tests below.
INSTANTIATE_TEST_SUITE_P(Polarizations, ModeProfile, ::testing::ValuesIn(shapes),
                         [](const ::testing::TestParamInfo<ProfileShape>& param) {
                             return std::string(testing_support::name(param.param.polarization));
                         });

TEST(ModeProfile, ThickOuterMediaStayFiniteAndNormalised) {
    // kappa in air is about 12.8 per unit length: kappa * d is about 3800 on
    // the air side and 3400 on the silica side, far past exp's range.
    for (const Polarization p : {Polarization::TE, Polarization::TM}) {
        SCOPED_TRACE(p == Polarization::TE ? "TE" : "TM");
        const MultiLayer stack = stack_of({{1.444, 300.0}, {3.476, 0.6}, {1.0, 300.0}}, 0.01);
        const auto result = ondulo::field(stack, 2.0 * pi / 1.55, p, 0);
        ASSERT_TRUE(std::holds_alternative<FieldData>(result));
        const FieldData& f = std::get<FieldData>(result);
        for (const auto* component : {&f.Ex, &f.Ey, &f.Ez, &f.Hx, &f.Hy, &f.Hz}) {
            for (std::size_t i = 0; i < component->size(); ++i) {
                ASSERT_TRUE(std::isfinite((*component)[i].re) && std::isfinite((*component)[i].im))
                    << "sample " << i;
            }
        }
        const auto& principal = p == Polarization::TE ? f.Ey : f.Ez;
        // The decaying exponential underflows to exactly zero at the outer ends, since doubles end
        // near e^{-745}.
        EXPECT_EQ(magnitude(principal.front()), 0.0);
        EXPECT_EQ(magnitude(principal.back()), 0.0);
        // Shows that the zeros at the ends belong to a profile with a real maximum, not to one
        // that vanished altogether.
        EXPECT_GT(peak(principal), 0.1);
        EXPECT_TRUE(all_zero(p == Polarization::TE ? f.Ex : f.Ey));
        EXPECT_TRUE(near(power(f), {1.0, 0.0}, 1e-12));
    }
}

TEST(ModeProfile, IrregularGridsStillGiveAProfile) {
    // The last sample falls on the far edge of the stack.
    const MultiLayer stack = stack_of({{1.5, 1.0}, {2.0, 3.0}, {1.5, 0.19}}, 0.01);
    const GridData grid = ondulo::get_grid_data(stack);
    // Confirms that rounding really produced the irregular sample; otherwise the test would cover
    // an ordinary grid.
    ASSERT_GE(grid.x.back(), grid.boundaries.back());
    const auto result = ondulo::field(stack, 1.0, Polarization::TE, 0);
    ASSERT_TRUE(std::holds_alternative<FieldData>(result));
    const FieldData& f = std::get<FieldData>(result);
    ASSERT_EQ(f.Ey.size(), grid.x.size());
    EXPECT_TRUE(near(power(f), {1.0, 0.0}, 1e-12));
}

TEST(ModeProfile, FailuresOfTheSearchAndOfTheGrid) {
    MultiLayer stack = stack_of({{1.5, 4.0}, {2.0, 3.0}, {1.5, 4.0}}, 0.01);
    // The slab carries modes 0 and 1, so 2 is the first number that is missing.
    const auto missing = ondulo::field(stack, 1.0, Polarization::TE, 2);
    ASSERT_TRUE(std::holds_alternative<ModeNotFound>(missing));
    EXPECT_EQ(std::get<ModeNotFound>(missing).message,
              std::get<ModeNotFound>(ondulo::neff(stack, 1.0, Polarization::TE, 2)).message);
    EXPECT_EQ(std::get<ModeNotFound>(missing).message,
              "Mode 2 not found. Only 2 modes (0->1) available.");

    const auto single = ondulo::field(stack_of({{1.5, 1.0}}, 0.01), 1.0, Polarization::TM, 0);
    ASSERT_TRUE(std::holds_alternative<ModeNotFound>(single));
    // With no modes the upper end of the range is 0 - 1 in unsigned 32-bit arithmetic, which is
    // 4294967295.
    EXPECT_EQ(std::get<ModeNotFound>(single).message,
              "Mode 0 not found. Only 0 modes (0->4294967295) available.");
    EXPECT_THROW(ondulo::field(MultiLayer{}, 1.0, Polarization::TE, 0), ondulo::InternalFailure);

    stack.backend = BackEnd::Scattering;
    try {
        // Mode 0 exists in this stack, so the failure comes from the back end and not from the
        // search.
        ondulo::field(stack, 1.0, Polarization::TE, 0);
        ADD_FAILURE() << "the scattering back end gave a field";
    } catch (const ondulo::InternalFailure& failure) {
        EXPECT_STREQ(failure.what(), "Not implemented yet");
    }
    // The search runs first: a missing mode is reported as such.
    EXPECT_TRUE(std::holds_alternative<ModeNotFound>(ondulo::field(stack, 1.0, Polarization::TE, 2)));

    // The back end has to be set back first: Scattering throws the same exception type and would
    // hide whether the grid is the cause below.
    stack.backend = BackEnd::Transfer;
    for (const double step : {100.0, -100.0, 0.0}) {  // one sample, none, no count
        // The extent is 11. A step of 100 leaves one sample, too few for the trapezoidal rule;
        // -100 gives -0.11, which rounds up to no samples; 0 gives an infinite count.
        stack.plot_step = step;
        EXPECT_THROW(ondulo::field(stack, 1.0, Polarization::TE, 0), ondulo::InternalFailure) << step;
    }
}

}  // namespace
