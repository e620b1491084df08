// The block evaluation of the search's characteristic against its literal
// form, log10 |1/m11| of the stack matrix multiplied out factor by factor:
// the same bits for every sample, on random stacks and on the inputs where
// shortcuts go wrong (light lines, kz = 0, overflowing layers, zero
// thickness, negative and non-finite values), in blocks that mix them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "characteristic.hpp"
#include "errors.hpp"
#include "helpers.hpp"
#include "matrix_references.hpp"

namespace {

using ondulo::Layer;
using ondulo::Polarization;
using testing_support::both_polarizations;
using testing_support::literal_t_matrix;
using testing_support::same_bits;

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

double literal_characteristic(const std::vector<Layer>& layers, Polarization p, double omega,
                              double beta) {
    return ondulo::characteristic_of_m11(literal_t_matrix(layers, p, omega, beta).m11);
}

// Evaluates `betas` in blocks of every size from 1 to the largest, and checks
// every value against the literal form.
void expect_literal_bits(const std::vector<Layer>& layers, double omega,
                         const std::vector<double>& betas) {
    for (const Polarization p : both_polarizations) {
        for (std::size_t size = 1; size <= ondulo::characteristic_block; size += 5) {
            double values[ondulo::characteristic_block];
            for (std::size_t first = 0; first < betas.size(); first += size) {
                const std::size_t count = std::min(size, betas.size() - first);
                ondulo::transfer_characteristics(layers, p, omega, betas.data() + first, count,
                                                 values);
                for (std::size_t b = 0; b < count; ++b) {
                    const double beta = betas[first + b];
                    const double expected = literal_characteristic(layers, p, omega, beta);
                    ASSERT_TRUE(same_bits(values[b], expected))
                        << testing_support::name(p) << " omega " << omega << " beta " << beta
                        << ": " << values[b] << " instead of " << expected;
                }
            }
        }
    }
}

// Light lines of every layer and their neighbours, zero, negative values,
// the ends of the search range, and values that overflow.
std::vector<double> special_betas(const std::vector<Layer>& layers, double omega) {
    std::vector<double> betas{0.0, -0.0, 1e-300, -1.3 * omega, 1e200, -1e200, inf, -inf, nan};
    for (const Layer& layer : layers) {
        const double line = layer.n * omega;
        for (const double beta : {line, -line, std::nextafter(line, 0.0),
                                  std::nextafter(line, inf), line + 1e-9, line - 1e-9}) {
            betas.push_back(beta);
        }
    }
    return betas;
}

TEST(Characteristic, RandomStacksGiveTheLiteralBits) {
    std::mt19937_64 random(20240611);
    std::uniform_real_distribution<double> index(1.0, 3.6);
    std::uniform_real_distribution<double> thickness(0.0, 2.5);
    std::uniform_int_distribution<int> count(2, 14);
    for (int trial = 0; trial < 60; ++trial) {
        std::vector<Layer> layers;
        const int n = count(random);
        for (int j = 0; j < n; ++j) layers.push_back({index(random), thickness(random)});
        if (trial % 3 == 0) layers[1 + trial % (n - 1)].d = 0.0;               // zero thickness
        if (trial % 4 == 0 && n > 3) layers[2].n = layers[1].n;                // equal neighbours
        if (trial % 5 == 0 && n > 2) layers[1] = {1.0, 400.0};                 // e^{kappa d} overflows
        const double omega = trial % 2 ? 2.0 * std::acos(-1.0) / 1.55 : 1.0 + trial;
        std::vector<double> betas = special_betas(layers, omega);
        std::uniform_real_distribution<double> beta(0.9 * omega, 3.7 * omega);
        for (int s = 0; s < 200; ++s) betas.push_back(beta(random));
        std::shuffle(betas.begin(), betas.end(), random);
        SCOPED_TRACE(trial);
        expect_literal_bits(layers, omega, betas);
    }
}

TEST(Characteristic, SpecialStacksAndFrequenciesGiveTheLiteralBits) {
    const std::vector<std::vector<Layer>> stacks = {
        {{1.0, 5.0}, {2.0, 7.0}},
        {{1.444, 1.0}, {3.476, 0.22}, {1.0, 1.0}},
        {{1.5, 1.0}, {1.5, 0.7}, {2.0, 0.0}, {1.8, 0.3}, {1.5, 1.0}},
        {{3.0, 1.0}, {1.0, 800.0}, {3.0, 1.0}},                  // overflows for beta > omega
        {{3.0, 1.0}, {1.0, 800.0}, {2.0, 0.5}, {1.0, 900.0}, {3.0, 1.0}},
        {{1.5, 1.0}, {-2.0, 0.4}, {1.7, -0.3}, {1.5, 1.0}},      // negative index and thickness
        {{1.5, 1.0}, {2.0, inf}, {1.5, 1.0}},
        {{1.5, 1.0}, {2.0, nan}, {1.6, 0.3}, {1.5, 1.0}},
        {{nan, 1.0}, {2.0, 0.3}, {1.5, 1.0}},
        {{1.5, 1.0}, {inf, 0.3}, {1.5, 1.0}},
        {{1e160, 1.0}, {2.0, 0.3}, {1.5, 1.0}},                  // (n*omega)^2 overflows
    };
    for (const double omega : {1.0, 4.05, 0.0, -2.0, 1e-170, nan}) {
        for (std::size_t s = 0; s < stacks.size(); ++s) {
            SCOPED_TRACE(s);
            std::vector<double> betas = special_betas(stacks[s], omega == 0.0 || std::isnan(omega) ? 1.0 : omega);
            for (double beta = 0.5; beta < 4.0; beta += 0.0625) betas.push_back(beta * std::fabs(omega));
            expect_literal_bits(stacks[s], omega, betas);
        }
    }
}

// Stacks that repeat layers, whose evaluation shares the wave numbers of equal
// indices, the factors of equal layers and the elements of equal interfaces.
// Sharing goes by bit pattern: 0.0 and -0.0 are different indices, a NaN
// index is shared with a NaN of the same bits.
std::vector<Layer> repeated(const std::vector<Layer>& outer, const std::vector<Layer>& period,
                            int times, const std::vector<Layer>& middle = {}) {
    std::vector<Layer> layers{outer[0]};
    for (int i = 0; i < times; ++i) layers.insert(layers.end(), period.begin(), period.end());
    layers.insert(layers.end(), middle.begin(), middle.end());
    for (int i = 0; i < times; ++i) layers.insert(layers.end(), period.rbegin(), period.rend());
    layers.push_back(outer.back());
    return layers;
}

TEST(Characteristic, RepeatedLayersGiveTheLiteralBits) {
    const Layer clad{1.444, 1.0};
    const Layer high{3.476, 0.1115};
    const Layer low{1.444, 0.268};
    const struct {
        const char* name;
        std::vector<Layer> layers;
    } stacks[] = {
        {"Bragg, 40 layers", repeated({clad, clad}, {high, low}, 10)},
        {"DBR around a cavity", repeated({clad, {1.0, 1.0}}, {high, low}, 6, {{2.2, 0.53}})},
        {"interleaved repeats",
         {{1.5, 1.0}, {2.0, 0.3}, {1.7, 0.2}, {2.0, 0.3}, {2.4, 0.1}, {1.7, 0.2}, {2.0, 0.3},
          {2.4, 0.1}, {2.0, 0.3}, {1.7, 0.2}, {1.5, 1.0}}},
        {"one index, different thicknesses",
         {{1.5, 1.0}, {2.0, 0.3}, {1.6, 0.2}, {2.0, 0.7}, {1.6, 0.2}, {2.0, 0.3}, {1.6, 0.4},
          {2.0, 0.7}, {1.5, 1.0}}},
        {"equal neighbours and zero thickness",
         {{1.5, 1.0}, {2.0, 0.0}, {2.0, 0.3}, {2.0, 0.3}, {1.6, 0.0}, {2.0, 0.3}, {1.6, 0.0},
          {2.0, 0.0}, {1.5, 1.0}}},
        {"outer index inside, its thickness too",
         {{1.5, 1.0}, {1.5, 1.0}, {2.0, 0.3}, {1.5, 1.0}, {2.0, 0.3}, {1.5, 1.0}}},
        {"opaque barriers", repeated({{3.0, 1.0}, {3.0, 1.0}}, {{1.0, 800.0}, {2.0, 0.5}}, 3)},
        {"signed zero indices",
         {{1.5, 1.0}, {0.0, 0.3}, {2.0, 0.2}, {-0.0, 0.3}, {2.0, 0.2}, {0.0, 0.3}, {1.5, 1.0}}},
        {"NaN and infinite indices and thicknesses",
         {{1.5, 1.0}, {nan, 0.3}, {2.0, 0.2}, {nan, 0.3}, {inf, 0.2}, {2.0, nan}, {inf, 0.2},
          {2.0, nan}, {-inf, 0.1}, {2.0, inf}, {1.5, 1.0}}},
        {"negative values", repeated({{1.5, 1.0}, {1.5, 1.0}}, {{-2.0, 0.4}, {1.7, -0.3}}, 4)},
    };
    for (const auto& stack : stacks) {
        SCOPED_TRACE(stack.name);
        for (const double omega : {2.0 * std::acos(-1.0) / 1.55, 1.0, 0.0}) {
            std::vector<double> betas = special_betas(stack.layers, omega == 0.0 ? 1.0 : omega);
            for (double beta = 0.5; beta < 4.0; beta += 0.03125) betas.push_back(beta * omega);
            expect_literal_bits(stack.layers, omega, betas);
        }
    }
}

std::uint64_t bits_of(double x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// The transcendentals of one sample are those of the distinct indices, inner
// layers and interfaces, counted here by their bit patterns.
TEST(Characteristic, EachDistinctLayerIsEvaluatedOncePerSample) {
    std::mt19937_64 random(17);
    std::uniform_int_distribution<int> pick(0, 3);
    const Layer kinds[] = {{1.5, 0.3}, {2.0, 0.3}, {2.0, 0.45}, {-0.0, 0.3}};
    for (int trial = 0; trial < 40; ++trial) {
        std::vector<Layer> layers{{1.5, 1.0}};
        const int inner = trial < 20 ? trial : 3 * trial;
        for (int j = 0; j < inner; ++j) layers.push_back(kinds[pick(random)]);
        layers.push_back({trial % 2 ? 1.5 : 0.0, 1.0});
        std::set<std::uint64_t> indices;
        std::set<std::pair<std::uint64_t, std::uint64_t>> slabs;
        std::set<std::pair<std::uint64_t, std::uint64_t>> interfaces;
        for (std::size_t j = 0; j < layers.size(); ++j) {
            indices.insert(bits_of(layers[j].n));
            if (j > 0 && j + 1 < layers.size()) {
                slabs.insert({bits_of(layers[j].n), bits_of(layers[j].d)});
            }
            if (j + 1 < layers.size()) {
                interfaces.insert(
                    {bits_of(layers[j].n), bits_of(layers[j + 1].n)});
            }
        }
        const ondulo::TransferCharacteristic characteristic(layers, Polarization::TM, 1.0);
        const auto work = characteristic.work();
        EXPECT_EQ(work.wave_numbers, indices.size()) << trial;
        EXPECT_EQ(work.propagations, slabs.size()) << trial;
        EXPECT_EQ(work.interfaces, interfaces.size()) << trial;
    }
}

TEST(Characteristic, RefusesStacksOfFewerThanTwoLayersAndOversizedBlocks) {
    double values[ondulo::characteristic_block + 1];
    const double betas[ondulo::characteristic_block + 1] = {};
    // A search with nothing to scan prepares the characteristic of such a stack.
    ondulo::TransferCharacteristic empty({}, Polarization::TE, 1.0);
    EXPECT_THROW(empty.evaluate(betas, 1, values), ondulo::InternalFailure);
    EXPECT_THROW(ondulo::transfer_characteristics({{1.5, 1.0}}, Polarization::TE, 1.0, betas, 1,
                                                  values),
                 ondulo::InternalFailure);
    EXPECT_THROW(ondulo::transfer_characteristics({{1.5, 1.0}, {2.0, 1.0}}, Polarization::TE, 1.0,
                                                  betas, ondulo::characteristic_block + 1, values),
                 ondulo::InternalFailure);
}

// One sine-cosine serves e^{+i*phi} and e^{-i*phi} because the C library's
// sin is odd and cos even, bit for bit; checked here on the library in use.
TEST(Characteristic, SineIsOddAndCosineEvenBitForBit) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    for (int i = 0; i < 2000000; ++i) {
        // Phases up to 10^3, spread over every magnitude down to 10^-12.
        const double phi = std::pow(10.0, 15.0 * uniform(random) - 12.0);
        double s_plus;
        double c_plus;
        double s_minus;
        double c_minus;
        ::sincos(phi, &s_plus, &c_plus);
        ::sincos(-phi, &s_minus, &c_minus);
        ASSERT_TRUE(same_bits(s_minus, -s_plus)) << phi;
        ASSERT_TRUE(same_bits(c_minus, c_plus)) << phi;
    }
}

}  // namespace
