#pragma once
// The end angle of the mode count written layer by layer: every inner layer
// computes its own square root and its own sine-cosine, hyperbolic tangent or
// exponential, with nothing shared between layers. The counter shares these
// between equal layers and must give the same bits.
#include <cmath>
#include <cstdint>
#include <vector>

#include "layer.hpp"

namespace testing_support {

struct ReferenceAngle {
    std::uint64_t half_turns;
    double s;
    double c;
};

namespace angle_reference {

inline bool past_half_turn(double s, double c) { return s < 0.0 || (s == 0.0 && c < 0.0); }

inline void turn_back(double& s, double& c, std::uint64_t& turns) {
    if (past_half_turn(s, c)) {
        ++turns;
        s = -s;
        c = -c;
    }
}

inline void keep_in_range(double& s, double& c) {
    const double size = std::fmax(std::fabs(s), std::fabs(c));
    if (size > 0x1p200 || size < 0x1p-200) {
        int exponent = 0;
        std::frexp(size, &exponent);
        s = std::ldexp(s, -exponent);
        c = std::ldexp(c, -exponent);
    }
}

}  // namespace angle_reference

// The angle at beta (light line < beta <= ceiling, counts below 2^32) of the
// field that decays into the first medium, in the last medium's scale.
inline ReferenceAngle reference_end_angle(const std::vector<ondulo::Layer>& layers, double omega,
                                          bool tm, double beta) {
    using namespace angle_reference;
    const auto weight = [&](double n) { return tm ? 1.0 / (n * n) : 1.0; };
    const auto outer_scale = [&](const ondulo::Layer& layer) {
        const double k = omega * layer.n;
        return weight(layer.n) * std::sqrt((beta - k) * (beta + k));
    };
    double previous_scale = outer_scale(layers.front());
    double s = 1.0;
    double c = 1.0;
    std::uint64_t turns = 0;
    for (std::size_t j = 1; j + 1 < layers.size(); ++j) {
        const double d = layers[j].d;
        if (!(d > 0.0)) continue;
        const double k = omega * layers[j].n;
        const double radicand = (k - beta) * (k + beta);
        const double kappa = std::sqrt(std::fabs(radicand));
        const double scale = weight(layers[j].n) * (radicand == 0.0 ? k : kappa);
        s = s * scale;
        c = c * previous_scale;
        previous_scale = scale;
        if (radicand > 0.0) {
            const double phase = kappa * d;
            const double q = std::floor(phase * 0.31830988618379067154 + 0.5);
            const auto half_turns = static_cast<std::uint64_t>(q);
            double sin_r = 0.0;
            double cos_r = 1.0;
            ::sincos(phase, &sin_r, &cos_r);
            if (half_turns & 1u) {
                sin_r = -sin_r;
                cos_r = -cos_r;
            }
            const double s_next = s * cos_r + c * sin_r;
            const double c_next = c * cos_r - s * sin_r;
            s = s_next;
            c = c_next;
            turns += half_turns;
            if (past_half_turn(s, c)) {
                if (sin_r > 0.0) {
                    ++turns;
                } else {
                    --turns;
                }
                s = -s;
                c = -c;
            }
        } else if (radicand < 0.0) {
            const double depth = kappa * d;
            if (depth < 1.0) {
                const double t = std::tanh(depth);
                const double s_next = s + t * c;
                const double c_next = t * s + c;
                s = s_next;
                c = c_next;
                turn_back(s, c, turns);
            } else {
                const double a = 0.5 * (s + c);
                if (a != 0.0) {
                    const double e = std::exp(-2.0 * depth);
                    const double b = 0.5 * (s - c);
                    s = a + e * b;
                    c = a - e * b;
                    turn_back(s, c, turns);
                }
            }
        } else if (c != 0.0) {
            const double length = k * d;
            if (length <= 1.0) {
                s = s + length * c;
            } else {
                s = s / length + c;
                c = c / length;
            }
            turn_back(s, c, turns);
        }
        keep_in_range(s, c);
    }
    s = s * outer_scale(layers.back());
    c = c * previous_scale;
    keep_in_range(s, c);
    return ReferenceAngle{turns, s, c};
}

}  // namespace testing_support
