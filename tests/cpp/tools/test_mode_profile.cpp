// The closed-form mode profile: the integral of two exponential pairs against
// its closed forms (finite layers, half-lines, the limit of a vanishing
// exponent), which layer holds a position, the tails far out, and the inputs
// it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "errors.hpp"
#include "guided_modes.hpp"
#include "mode_profile.hpp"

namespace {

using ondulo::AmplitudePair;
using ondulo::Complex;
using ondulo::Layer;
using ondulo::Polarization;

const double inf = std::numeric_limits<double>::infinity();
const double pi = std::acos(-1.0);
const double omega_1550 = 2.0 * pi / 1.55;

struct IntegralCase {
    const char* name;
    AmplitudePair f;
    Complex kf;
    double rf;
    AmplitudePair g;
    Complex kg;
    double rg;
    double from;
    double to;
    Complex expected;
};

TEST(ClosedFormProfile, ProductIntegralsMatchTheirClosedForms) {
    const Complex one{1.0, 0.0};
    const Complex zero{0.0, 0.0};
    const double k = 2.5;
    const double gamma = 1.5;
    const double length = 0.7;
    const IntegralCase cases[] = {
        // cos(kx) = (e^{ikx} + e^{-ikx})/2: integral of cos^2 over [0, L]
        {"cos squared", {{0.5, 0}, {0.5, 0}}, {k, 0}, 0.0, {{0.5, 0}, {0.5, 0}}, {k, 0}, 0.0, 0.0,
         length, {length / 2 + std::sin(2 * k * length) / (4 * k), 0.0}},
        // e^{ikx} times conj(e^{-ikx}) = e^{2ikx}
        {"crossed waves", {one, zero}, {k, 0}, 0.0, {zero, one}, {k, 0}, 0.0, 0.0, length,
         {std::sin(2 * k * length) / (2 * k), (1 - std::cos(2 * k * length)) / (2 * k)}},
        // a vanishing exponent: e^{2i*1e-12*x} integrates to L, not 0/0
        {"vanishing exponent", {one, zero}, {1e-12, 0}, 0.0, {zero, one}, {1e-12, 0}, 0.0, 0.0,
         length, {length, 1e-12 * length * length}},
        // decay into the first medium: e^{gamma*x} on (-inf, 0], squared
        {"left tail", {zero, one}, {0, gamma}, 0.0, {zero, one}, {0, gamma}, 0.0, -inf, 0.0,
         {1 / (2 * gamma), 0.0}},
        // decay into the last medium from x = 2: e^{-gamma*(x - 2)}, squared
        {"right tail", {one, zero}, {0, gamma}, 2.0, {one, zero}, {0, gamma}, 2.0, 2.0, inf,
         {1 / (2 * gamma), 0.0}},
        // references apart from the segment: e^{-gamma*(x-1)} * e^{-2*gamma*(x-3)} on [2, 4]
        {"shifted references", {one, zero}, {0, gamma}, 1.0, {one, zero}, {0, 2 * gamma}, 3.0, 2.0,
         4.0,
         {std::exp(-gamma * 1.0 + 2 * gamma * 1.0) * (1 - std::exp(-3 * gamma * 2.0)) / (3 * gamma),
          0.0}},
        {"empty segment", {one, one}, {k, 0}, 0.0, {one, one}, {k, 0}, 0.0, 1.0, 1.0, zero},
    };
    for (const IntegralCase& c : cases) {
        const Complex value =
            ondulo::product_integral(c.f, c.kf, c.rf, c.g, c.kg, c.rg, c.from, c.to);
        EXPECT_NEAR(value.re, c.expected.re, 1e-15) << c.name;
        EXPECT_NEAR(value.im, c.expected.im, 1e-15) << c.name;
    }
}

TEST(ClosedFormProfile, AProductIsAnchoredWhereItIsLargest) {
    // A layer of 400 decay lengths: the term that decays to the left,
    // e^{gamma*(x - L)} referenced at the right interface, squared. Anchored
    // at the left interface the integral was e^{-2 gamma L} (0) times
    // (e^{2 gamma L} - 1)/(2 gamma) (inf).
    const double gamma = 1.5;
    const double length = 400.0 / gamma;
    const Complex zero{0.0, 0.0};
    const ondulo::LayerWave left_decaying{{zero, {1.0, 0.0}}, {0.0, gamma}, 0.0, length};
    const Complex value = ondulo::product_integral(left_decaying, left_decaying, 0.0, length);
    EXPECT_NEAR(value.re, 1.0 / (2.0 * gamma), 1e-15);
    EXPECT_EQ(value.im, 0.0);
    // the two terms of one layer, each from its own interface: the cross term
    // e^{-gamma x} e^{gamma (x - L)} = e^{-gamma L} is constant
    const ondulo::LayerWave both{{{1.0, 0.0}, {1.0, 0.0}}, {0.0, gamma}, 0.0, 2.0};
    const double cross = 2.0 * 2.0 * std::exp(-gamma * 2.0);
    const double squares = 2.0 * (1.0 - std::exp(-2.0 * gamma * 2.0)) / (2.0 * gamma);
    EXPECT_NEAR(ondulo::product_integral(both, both, 0.0, 2.0).re, squares + cross, 1e-15);
}

TEST(ClosedFormProfile, AGrowingTermTowardsAnInfiniteEndIsABrokenInvariant) {
    const AmplitudePair grows{{1.0, 0.0}, {0.0, 0.0}};
    EXPECT_THROW(ondulo::product_integral(grows, {0, 1.0}, 0.0, grows, {0, 1.0}, 0.0, -inf, 0.0),
                 ondulo::InternalFailure);
}

TEST(ClosedFormProfile, APositionOnAnInterfaceBelongsToTheFarLayerAndEmptyLayersToNone) {
    const std::vector<Layer> layers{{1.444, 1.0}, {3.476, 0.22}, {2.0, 0.0}, {1.444, 0.3}, {1.0, 1.0}};
    const double beta = ondulo::guided_modes(layers, omega_1550, Polarization::TE).front().beta;
    const ondulo::ModeProfile profile = ondulo::mode_profile(layers, omega_1550, Polarization::TE, beta);
    const double after_film = profile.layers[1].end;
    EXPECT_EQ(ondulo::layer_at(profile, -5.0), 0u);
    EXPECT_EQ(ondulo::layer_at(profile, 0.0), 1u);
    EXPECT_EQ(ondulo::layer_at(profile, std::nextafter(0.0, -1.0)), 0u);
    EXPECT_EQ(ondulo::layer_at(profile, after_film), 3u);  // the empty layer 2 holds nothing
    EXPECT_EQ(ondulo::layer_at(profile, std::nextafter(after_film, 0.0)), 1u);
    EXPECT_EQ(ondulo::layer_at(profile, profile.layers[4].start), 4u);
    EXPECT_EQ(ondulo::layer_at(profile, 1e300), 4u);
}

TEST(ClosedFormProfile, TheTailsFarOutAreExactZerosNotOverflows) {
    const std::vector<Layer> layers{{1.444, 1.0}, {3.476, 0.22}, {1.0, 1.0}};
    for (Polarization polarization : {Polarization::TE, Polarization::TM}) {
        const double beta = ondulo::guided_modes(layers, omega_1550, polarization).front().beta;
        const ondulo::ModeProfile profile = ondulo::mode_profile(layers, omega_1550, polarization, beta);
        const double x[] = {-1e6, -1e3, 1e3, 1e6};
        Complex out[6 * 4];
        ondulo::evaluate_fields(profile, x, 4, out);
        for (const Complex& value : out) {
            EXPECT_EQ(value.re, 0.0);
            EXPECT_EQ(value.im, 0.0);
        }
    }
}

TEST(ClosedFormProfile, RefusesWhatHasNoGuidedField) {
    const std::vector<Layer> slab{{1.444, 1.0}, {3.476, 0.22}, {1.0, 1.0}};
    const double light_line = 1.444 * omega_1550;
    const auto refused = [](const std::vector<Layer>& layers, double omega, double beta) {
        EXPECT_THROW(ondulo::mode_profile(layers, omega, Polarization::TE, beta),
                     ondulo::RefusedInput);
    };
    refused(slab, omega_1550, light_line);          // on the substrate's light line
    refused(slab, omega_1550, 1.2 * omega_1550);    // below it
    refused(slab, omega_1550, std::nan(""));
    refused({{1.444, 1.0}}, omega_1550, 2.0 * omega_1550);
    refused(slab, 0.0, 2.0);
    refused({{1.444, 1.0}, {-3.0, 0.22}, {1.0, 1.0}}, omega_1550, 2.0 * omega_1550);
    refused({{1.444, 1.0}, {3.476, -0.22}, {1.0, 1.0}}, omega_1550, 2.0 * omega_1550);
}

}  // namespace
