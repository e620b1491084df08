// The recursion of a block of points, run in vector registers, against the
// same recursion written out point by point: the same bits in every lane,
// with the processor's wider vectors and with the target's baseline ones,
// for values of every size the recursion meets (moduli up to 1, signed
// zeros, products that underflow to subnormal numbers or to 0).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "lane_recursion.hpp"

namespace {

using ondulo::Complex;
using ondulo::LaneCoefficients;
using ondulo::LanePlanes;
using ondulo::lane_count;

struct Numbers {
    unsigned long long state;
    double next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    }
};

// A complex value of the kind `kind` picks, of modulus below `bound` or at
// most 1 (the moduli of interface and phase factors and of the coefficients):
// 0 an ordinary one, 1 one with a signed zero part, 2 one whose square
// underflows, 3 one of modulus 1 on an axis (a phase factor of a lossless
// layer at a multiple of pi/2; kept out of the interfaces' r, where with
// |r e2| = 1 the denominator could vanish, which no stack has).
Complex value(Numbers& numbers, int kind, double bound) {
    const double sign_re = numbers.next() < 0.5 ? -1.0 : 1.0;
    const double sign_im = numbers.next() < 0.5 ? -1.0 : 1.0;
    const double angle = 6.283185307179586 * numbers.next();
    const double modulus = bound * numbers.next();
    switch (kind) {
        case 1: return numbers.next() < 0.5 ? Complex{sign_re * 0.0, sign_im * modulus}
                                            : Complex{sign_re * modulus, sign_im * 0.0};
        case 2: return Complex{1e-170 * std::cos(angle), 1e-170 * std::sin(angle)};
        case 3: return numbers.next() < 0.5 ? Complex{sign_re, sign_im * 0.0} : Complex{sign_re * 0.0, sign_im};
        default: return Complex{modulus * std::cos(angle), modulus * std::sin(angle)};
    }
}

struct Block {
    std::vector<double> values[8];  // the eight planes, in LanePlanes' order
    std::vector<std::size_t> layer_phase;
    std::vector<std::size_t> interface;
    LaneCoefficients start;
};

Block random_block(Numbers& numbers, std::size_t inner, std::size_t phases, std::size_t pairs) {
    Block block;
    for (int plane = 0; plane < 8; plane += 2) {
        const bool phase = plane < 4;
        const bool reflection = plane == 4;
        for (std::size_t k = 0; k < (phase ? phases : pairs) * lane_count; ++k) {
            const int kind = static_cast<int>(numbers.next() * (reflection ? 3.0 : 4.0));
            const Complex z = value(numbers, kind, reflection ? 0.99 : phase ? 1.0 : 2.0);
            block.values[plane].push_back(z.re);
            block.values[plane + 1].push_back(z.im);
        }
    }
    for (std::size_t j = 0; j < inner; ++j)
        block.layer_phase.push_back(static_cast<std::size_t>(numbers.next() * static_cast<double>(phases)));
    for (std::size_t j = 0; j <= inner; ++j)
        block.interface.push_back(static_cast<std::size_t>(numbers.next() * static_cast<double>(pairs)));
    for (std::size_t s = 0; s < lane_count; ++s) {
        const Complex r = value(numbers, static_cast<int>(s % 3), 0.99);
        const Complex t = value(numbers, static_cast<int>(s % 3), 2.0);
        block.start.reflected_re[s] = r.re;
        block.start.reflected_im[s] = r.im;
        block.start.transmitted_re[s] = t.re;
        block.start.transmitted_im[s] = t.im;
    }
    return block;
}

LanePlanes planes_of(const Block& block) {
    const auto& v = block.values;
    return LanePlanes{v[0].data(), v[1].data(), v[2].data(), v[3].data(),
                      v[4].data(), v[5].data(), v[6].data(), v[7].data()};
}

// The recursion of one point at a time, as the point-by-point solution
// writes it.
LaneCoefficients point_by_point(const Block& block, std::size_t last) {
    LaneCoefficients result = block.start;
    const auto& v = block.values;
    for (std::size_t s = 0; s < lane_count; ++s) {
        Complex reflected{result.reflected_re[s], result.reflected_im[s]};
        Complex transmitted{result.transmitted_re[s], result.transmitted_im[s]};
        for (std::size_t j = last - 1; j >= 1; --j) {
            const std::size_t phase = block.layer_phase[j - 1] * lane_count + s;
            const std::size_t pair = block.interface[j - 1] * lane_count + s;
            const Complex single{v[0][phase], v[1][phase]};
            const Complex twice{v[2][phase], v[3][phase]};
            const Complex r_i{v[4][pair], v[5][pair]};
            const Complex t_i{v[6][pair], v[7][pair]};
            const Complex re2 = reflected * twice;
            const Complex inverse = ondulo::reciprocal(ondulo::from_real(1.0) + r_i * re2);
            reflected = (r_i + re2) * inverse;
            transmitted = ((t_i * single) * transmitted) * inverse;
        }
        result.reflected_re[s] = reflected.re;
        result.reflected_im[s] = reflected.im;
        result.transmitted_re[s] = transmitted.re;
        result.transmitted_im[s] = transmitted.im;
    }
    return result;
}

TEST(LaneRecursion, EveryLaneIsItsPointAloneBitForBit) {
    Numbers numbers{2024};
    // (inner layers, distinct phases, distinct interfaces): none, one, a
    // periodic stack, every layer its own.
    const std::size_t shapes[][3] = {{0, 1, 1}, {1, 1, 2}, {38, 2, 3}, {60, 60, 61}, {7, 3, 2}};
    for (const auto& shape : shapes) {
        for (int trial = 0; trial < 10; ++trial) {
            const Block block = random_block(numbers, shape[0], shape[1], shape[2]);
            const std::size_t last = shape[0] + 1;
            const LaneCoefficients expected = point_by_point(block, last);
            LaneCoefficients dispatched = block.start;
            ondulo::cross_lanes(last, block.layer_phase.data(), block.interface.data(), planes_of(block),
                                dispatched);
            LaneCoefficients baseline = block.start;
            ondulo::cross_lanes_baseline(last, block.layer_phase.data(), block.interface.data(),
                                         planes_of(block), baseline);
            SCOPED_TRACE(testing::Message() << shape[0] << " inner layers, trial " << trial
                                            << (ondulo::wide_lanes_in_use() ? ", wide lanes" : ""));
            EXPECT_EQ(std::memcmp(&expected, &dispatched, sizeof expected), 0);
            EXPECT_EQ(std::memcmp(&expected, &baseline, sizeof expected), 0);
        }
    }
}

}  // namespace
