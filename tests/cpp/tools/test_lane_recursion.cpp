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

// A block's distinct steps, each an interface (r_i, t_i) and a layer
// (e1 and e2 = e1^2, or any e2 of modulus up to 1: the recursion does not
// rely on the two being related).
struct Block {
    std::vector<Complex> reflection;
    std::vector<Complex> transmission;
    std::vector<Complex> single;
    std::vector<Complex> twice;
    std::vector<std::size_t> layer_step;
    LaneCoefficients start;
    // The planes as the recursion takes them.
    std::vector<double> planes[6];
};

Block random_block(Numbers& numbers, std::size_t inner, std::size_t steps) {
    Block block;
    const auto kind = [&](double kinds) { return static_cast<int>(numbers.next() * kinds); };
    for (std::size_t k = 0; k < steps * lane_count; ++k) {
        block.reflection.push_back(value(numbers, kind(3.0), 0.99));
        block.transmission.push_back(value(numbers, kind(4.0), 2.0));
        block.single.push_back(value(numbers, kind(4.0), 1.0));
        block.twice.push_back(numbers.next() < 0.5 ? block.single.back() * block.single.back()
                                                   : value(numbers, kind(4.0), 1.0));
        const Complex carry = block.transmission.back() * block.single.back();
        const Complex parts[3] = {block.reflection.back(), block.twice.back(), carry};
        for (int plane = 0; plane < 3; ++plane) {
            block.planes[2 * plane].push_back(parts[plane].re);
            block.planes[2 * plane + 1].push_back(parts[plane].im);
        }
    }
    for (std::size_t j = 0; j < inner; ++j)
        block.layer_step.push_back(static_cast<std::size_t>(numbers.next() * static_cast<double>(steps)));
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
    const auto& v = block.planes;
    return LanePlanes{v[0].data(), v[1].data(), v[2].data(), v[3].data(), v[4].data(), v[5].data()};
}

// The recursion of one point at a time, as the point-by-point solution
// writes it.
LaneCoefficients point_by_point(const Block& block, std::size_t last) {
    LaneCoefficients result = block.start;
    for (std::size_t s = 0; s < lane_count; ++s) {
        Complex reflected{result.reflected_re[s], result.reflected_im[s]};
        Complex transmitted{result.transmitted_re[s], result.transmitted_im[s]};
        for (std::size_t j = last - 1; j >= 1; --j) {
            const std::size_t k = block.layer_step[j - 1] * lane_count + s;
            const Complex r_i = block.reflection[k];
            const Complex re2 = reflected * block.twice[k];
            const Complex inverse = ondulo::reciprocal(ondulo::from_real(1.0) + r_i * re2);
            reflected = (r_i + re2) * inverse;
            transmitted = ((block.transmission[k] * block.single[k]) * transmitted) * inverse;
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
    // (inner layers, distinct steps): none, one, a periodic stack, every
    // layer its own.
    const std::size_t shapes[][2] = {{0, 1}, {1, 1}, {38, 2}, {60, 60}, {7, 3}};
    for (const auto& shape : shapes) {
        for (int trial = 0; trial < 10; ++trial) {
            const Block block = random_block(numbers, shape[0], shape[1]);
            const std::size_t last = shape[0] + 1;
            const LaneCoefficients expected = point_by_point(block, last);
            LaneCoefficients dispatched = block.start;
            ondulo::cross_lanes(last, block.layer_step.data(), planes_of(block), dispatched);
            LaneCoefficients baseline = block.start;
            ondulo::cross_lanes_baseline(last, block.layer_step.data(), planes_of(block), baseline);
            SCOPED_TRACE(testing::Message() << shape[0] << " inner layers, trial " << trial
                                            << (ondulo::wide_lanes_in_use() ? ", wide lanes" : ""));
            EXPECT_EQ(std::memcmp(&expected, &dispatched, sizeof expected), 0);
            EXPECT_EQ(std::memcmp(&expected, &baseline, sizeof expected), 0);
        }
    }
}

}  // namespace
