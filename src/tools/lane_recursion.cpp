#include "lane_recursion.hpp"

namespace ondulo {
namespace {

// The recursion itself, inlined into each instruction set's copy so that the
// compiler vectorises it for that set. The state stays in local arrays, which
// nothing else can alias.
[[gnu::always_inline]] inline void cross_lanes_body(std::size_t last, const std::size_t* layer_step,
                                                    const LanePlanes& planes,
                                                    LaneCoefficients& coefficients) {
    double r_re[lane_count];
    double r_im[lane_count];
    double t_re[lane_count];
    double t_im[lane_count];
    for (std::size_t s = 0; s < lane_count; ++s) {
        r_re[s] = coefficients.reflected_re[s];
        r_im[s] = coefficients.reflected_im[s];
        t_re[s] = coefficients.transmitted_re[s];
        t_im[s] = coefficients.transmitted_im[s];
    }
    for (std::size_t j = last - 1; j >= 1; --j) {
        const std::size_t step = layer_step[j - 1] * lane_count;
        const double* reflection_re = planes.reflection_re + step;
        const double* reflection_im = planes.reflection_im + step;
        const double* double_re = planes.double_re + step;
        const double* double_im = planes.double_im + step;
        const double* carry_re = planes.carry_re + step;
        const double* carry_im = planes.carry_im + step;
        for (std::size_t s = 0; s < lane_count; ++s) {
            const Complex r_i{reflection_re[s], reflection_im[s]};
            const Complex re2 = Complex{r_re[s], r_im[s]} * Complex{double_re[s], double_im[s]};
            const Complex inverse = reciprocal(from_real(1.0) + r_i * re2);
            const Complex reflected = (r_i + re2) * inverse;
            const Complex transmitted = (Complex{carry_re[s], carry_im[s]} * Complex{t_re[s], t_im[s]}) * inverse;
            r_re[s] = reflected.re;
            r_im[s] = reflected.im;
            t_re[s] = transmitted.re;
            t_im[s] = transmitted.im;
        }
    }
    for (std::size_t s = 0; s < lane_count; ++s) {
        coefficients.reflected_re[s] = r_re[s];
        coefficients.reflected_im[s] = r_im[s];
        coefficients.transmitted_re[s] = t_re[s];
        coefficients.transmitted_im[s] = t_im[s];
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// AVX2 alone brings no fused multiply-add (that is the FMA extension, left
// out here), and -ffp-contract=off keeps the products and sums apart anyway.
__attribute__((target("avx2"))) void cross_lanes_avx2(std::size_t last, const std::size_t* layer_step,
                                                     const LanePlanes& planes, LaneCoefficients& coefficients) {
    cross_lanes_body(last, layer_step, planes, coefficients);
}

bool processor_has_avx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

const bool use_avx2 = processor_has_avx2();
#endif

}  // namespace

void cross_lanes_baseline(std::size_t last, const std::size_t* layer_step, const LanePlanes& planes,
                          LaneCoefficients& coefficients) {
    cross_lanes_body(last, layer_step, planes, coefficients);
}

#if defined(__x86_64__) && defined(__GNUC__)
void cross_lanes(std::size_t last, const std::size_t* layer_step, const LanePlanes& planes,
                 LaneCoefficients& coefficients) {
    if (use_avx2)
        cross_lanes_avx2(last, layer_step, planes, coefficients);
    else
        cross_lanes_body(last, layer_step, planes, coefficients);
}

bool wide_lanes_in_use() { return use_avx2; }
#else
void cross_lanes(std::size_t last, const std::size_t* layer_step, const LanePlanes& planes,
                 LaneCoefficients& coefficients) {
    cross_lanes_body(last, layer_step, planes, coefficients);
}

bool wide_lanes_in_use() { return false; }
#endif

}  // namespace ondulo
