#pragma once
// The layer-by-layer recursion of the reflection and transmission
// coefficients (see reflectance.hpp) for a block of points side by side, one
// point to a lane.
//
// Each lane does the operations of one point, in the order the point-by-point
// recursion does them, on values kept apart by real and imaginary part: the
// compiler runs the lanes in its vector registers, and every lane is rounded
// as the point alone would be (no contraction, no reassociation, and no
// operation the scalar code does not do). On x86-64 processors with AVX2 the
// lanes run four to an instruction, elsewhere as the target's own vectors
// (SSE2's two, or none) allow; the results are the same bits.
#include <cstddef>

#include "complex.hpp"

namespace ondulo {

// Points to a block.
constexpr std::size_t lane_count = 16;

// 1/z with one division.
inline Complex reciprocal(Complex z) {
    const double scale = 1.0 / (z.re * z.re + z.im * z.im);
    return Complex{z.re * scale, -z.im * scale};
}

// The values of every distinct step of the recursion, an inner layer with
// the interface in front of it, at the lanes of a block: value k at lane s
// is at k * lane_count + s.
struct LanePlanes {
    const double* reflection_re;  // r of the interface
    const double* reflection_im;
    const double* double_re;  // e^{2i*omega*q*d} of the layer
    const double* double_im;
    const double* carry_re;  // t of the interface times e^{i*omega*q*d}
    const double* carry_im;
};

// The coefficients of a block: on entry those behind interface `last` - 1
// (that interface's own), on return those seen from the first medium.
struct LaneCoefficients {
    double reflected_re[lane_count];
    double reflected_im[lane_count];
    double transmitted_re[lane_count];
    double transmitted_im[lane_count];
};

// From interface last-1 down to the first, each adding inner layer j
// (1 <= j < last), step layer_step[j - 1], with the interface in front of it:
//     r <- (r_i + r e2) / (1 + r_i r e2),   t <- (t_i e1) t / (1 + r_i r e2).
void cross_lanes(std::size_t last, const std::size_t* layer_step, const LanePlanes& planes,
                 LaneCoefficients& coefficients);

// The same with the target's baseline instructions, whatever the processor,
// and whether the processor's wider vectors are in use; for comparing the two.
void cross_lanes_baseline(std::size_t last, const std::size_t* layer_step, const LanePlanes& planes,
                          LaneCoefficients& coefficients);
bool wide_lanes_in_use();

}  // namespace ondulo
