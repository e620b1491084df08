#pragma once
// Reflection and transmission of a plane wave by a planar stack whose indices
// may be complex. The wave arrives from the first medium, which must be
// lossless, and leaves through the last one. The stack is solved from the
// last interface towards the first with the reflection and transmission
// coefficients of the part behind each interface (a scattering-type
// recursion): every factor has a modulus bounded by the physics, so a stack
// of any number of layers, or a layer of any thickness, neither overflows nor
// loses the coefficients to cancellation.
//
// Conventions: x runs across the layers, x = 0 is the first interface; the
// wave varies along the layers as e^{i*omega*u*z}, u = n0*sin(theta) the
// tangential index.
//
// Each medium's normal index is q = sqrt(n^2 - u^2), from the tangential
// index that all media share. The first medium's may be given instead as
// n0*cos(theta), from the angle itself: near grazing incidence n0^2 - u^2
// is of the order of cos^2(theta) while u carries the rounding of
// n0*sin(theta), so the square root keeps only the digits that survive the
// cancellation (a relative error of the order of 1e-16/cos^2(theta)), and the
// transmittance, which is proportional to that q, with it. Every medium of
// the first medium's index takes the given value; the others keep
// sqrt(n^2 - u^2), which does not cancel unless their index is the
// tangential index itself. r and t are ratios of the field component along y, the
// one parallel to the layers and normal to the plane of incidence: Ey for TE
// (s), Hy for TM (p). r compares the reflected and incident waves at x = 0,
// t the transmitted wave at the last interface with the incident one at x = 0.
// For TM this r is the r_p of Born and Wolf (r_p = -r_s at normal
// incidence); the ratio of the electric amplitudes of the transmitted and
// incident p waves is t*n0/n_last.
#include <vector>

#include "complex.hpp"
#include "complex_layer.hpp"
#include "enums.hpp"
#include "interruption.hpp"
#include "lane_recursion.hpp"
#include "layer_matrix.hpp"

namespace ondulo {

struct Response {
    Complex r;  // amplitude reflection coefficient
    Complex t;  // amplitude transmission coefficient
    double R;   // reflected power / incident power, |r|^2
    double T;   // power leaving through the last medium / incident power
};

// The waves of one layer for a unit incident wave: `forward` at the layer's
// near edge (x of its first interface; x = 0 for the first medium) and
// `backward` at its far edge (at x = 0 for the first medium, none in the last
// one), the normal wave number divided by omega, q = sqrt(n^2 - u^2) with
// Im q >= 0, and q^2 (n0^2*cos^2(theta) in the first medium's index when the
// normal index was given).
//
// An inner layer whose q is 0 or nearly so (at its own critical angle), or
// whose thickness is 0, has no pair of distinct waves: its field is set by
// `standing`, with `value` the tangential field (Ey for TE, Z0*Hy for TM, the
// incident wave's at x = 0 being 1) and `slope` = (1/(i*omega)) d value/dx,
// both at the near edge; `forward` and `backward` are then 0.
struct LayerWave {
    Complex q;
    Complex forward;
    Complex backward;
    bool standing = false;
    Complex value = complex_zero;
    Complex slope = complex_zero;
    Complex square = complex_zero;
};

// Refuses (RefusedInput, the message naming the argument 'layers' and the
// layer) a stack of fewer than two layers, an index that is not finite, has a
// negative real or imaginary part or is zero, a first medium that is not
// lossless, and an inner thickness that is negative or not finite.
void check_illuminated_stack(const std::vector<ComplexLayer>& layers);

// Refuses (RefusedInput) an omega that is not positive and finite and a
// tangential index that is not finite or beyond the first medium's index.
void check_incidence(double omega, double tangential_index, double first_index);

// Refuses (RefusedInput) a normal index of the first medium that is not
// finite or not within [0, first_index].
void check_normal_index(double normal_index, double first_index);

// The response of one stack at many points. The stack is checked once; at
// each point the normal wave numbers, phase factors and interface
// coefficients are computed once for every distinct index, inner layer and
// interface of the stack.
class StackResponse {
public:
    // `interruption`, when given, counts the work of every layer in the
    // constructor and in every point solved layer by layer (at, waves), and
    // may stop a stack of millions of layers; it must outlive the object.
    StackResponse(std::vector<ComplexLayer> layers, Polarization polarization,
                  Interruption* interruption = nullptr);

    // At free-space wave number omega and tangential index u; the point is
    // checked with check_incidence. Without `normal_index` the first
    // medium's q is sqrt(n0^2 - u^2); with it, that value, n0*cos(theta)
    // for the angle theta whose n0*sin(theta) is u (checked with
    // check_normal_index; that it belongs to u is the caller's to ensure).
    Response at(double omega, double tangential_index);
    Response at(double omega, double tangential_index, double normal_index);

    // The responses at up to `block` points at once (the same values as
    // `at`, bit for bit): their recursions run side by side in vector lanes
    // (lane_recursion.hpp), which keeps the processor's arithmetic units
    // busy where one point's chain of dependent operations would leave them
    // waiting. A point with a layer crossed by its characteristic matrix is
    // solved alone, as by `at`. `normal_index` is null, or holds the first
    // medium's normal index at each point.
    static constexpr std::size_t block = lane_count;
    void at_block(const double* omega, const double* tangential_index, std::size_t count,
                  Response* out, const double* normal_index = nullptr);

    // The wave amplitudes in every layer, first medium first, at one point;
    // `forward` of the first medium is 1 and `backward` of the last 0.
    std::vector<LayerWave> waves(double omega, double tangential_index);
    std::vector<LayerWave> waves(double omega, double tangential_index, double normal_index);

    const std::vector<ComplexLayer>& layers() const { return layers_; }
    Polarization polarization() const { return polarization_; }

private:
    // Returns whether an inner layer is solved with its characteristic
    // matrix at this point (see `standing_`). `normal_index` is null or the
    // first medium's q.
    bool prepare(double omega, double tangential_index, const double* normal_index);
    Response solve(std::vector<LayerWave>* waves);
    bool standing(std::size_t layer) const;
    std::size_t cross_standing(std::size_t beyond, Complex reflected, Complex transmitted,
                               Complex& reflected_before, Complex& transmitted_before,
                               std::vector<LayerWave>* waves, std::vector<Complex>* factors) const;

    // Counts `units` of work with the interruption, if any.
    void count(std::uint64_t units) const {
        if (interruption_ != nullptr) interruption_->advance(units);
    }

    std::vector<ComplexLayer> layers_;
    Polarization polarization_;
    Interruption* interruption_;
    // Distinct values and, per layer or interface, which one it uses.
    std::vector<Complex> permittivities_;
    std::vector<std::size_t> layer_index_;   // layer -> distinct index
    std::vector<std::size_t> layer_phase_;   // inner layer -> distinct (index, thickness)
    std::vector<std::size_t> phase_index_;   // distinct phase -> distinct index
    std::vector<double> phase_thickness_;
    std::vector<double> standing_floor_;     // per distinct phase: 1e-16 |n^2|^2 (see prepare)
    std::vector<std::size_t> interface_;     // interface j (layers j, j+1) -> distinct pair
    std::vector<std::size_t> pair_left_;
    std::vector<std::size_t> pair_right_;
    std::vector<std::size_t> layer_step_;    // inner layer -> distinct (interface in front, phase)
    std::vector<std::size_t> step_pair_;
    std::vector<std::size_t> step_phase_;
    // At the current point.
    std::vector<Complex> square_;      // per distinct index: q^2
    std::vector<Complex> q_;           // per distinct index
    std::vector<Complex> admittance_;  // per distinct index: q (TE), q/n^2 (TM)
    std::vector<Complex> single_;      // per distinct phase: e^{i*omega*q*d}
    std::vector<Complex> double_;      // per distinct phase: its square
    // Per distinct phase: whether the layer is crossed with its
    // characteristic matrix, exact for q = 0, in place of its two waves,
    // whose reflections cancel to 0/0 there; and that matrix from the far
    // edge's (value, flux) to the near edge's, flux = slope/n^2 for TM and
    // the slope for TE, which is continuous across interfaces.
    std::vector<char> standing_;
    std::vector<LayerMatrix> inverse_;
    std::vector<Complex> reflection_;    // per distinct pair: r of the interface
    std::vector<Complex> transmission_;  // per distinct pair: t of the interface
    // For the lanes of a block, lane by lane within each value, real and
    // imaginary parts apart.
    struct Lanes {
        std::vector<double> re;
        std::vector<double> im;
        void resize(std::size_t size) {
            re.resize(size);
            im.resize(size);
        }
        void put(std::size_t at, Complex z) {
            re[at] = z.re;
            im[at] = z.im;
        }
    };
    // Per distinct step: r of the interface, e2 of the layer, and t of the
    // interface times e1 of the layer.
    Lanes lanes_reflection_;
    Lanes lanes_double_;
    Lanes lanes_carry_;
};

}  // namespace ondulo
