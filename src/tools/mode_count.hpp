#pragma once
// How many guided modes of a lossless planar stack lie above a propagation
// constant beta: the number of zeros of the field that decays into the first
// medium, counted with a scaled Pruefer angle that stays finite through
// evanescent layers of any thickness.
//
// Both polarizations are the Sturm-Liouville problem
//     -(p u')' - omega^2 q u = -beta^2 w u
// with u = Ey, p = q = w = 1 (TE) or u = Hy, p = w = 1/n^2, q = 1 (TM). Its
// eigenvalues -beta^2 below the continuum are simple, and the m-th guided mode
// (largest beta first) has exactly m zeros; at any beta above both outer light
// lines, the solution that decays into the first medium has as many zeros on
// the whole line as there are guided modes with a larger beta.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "diagonal_layer.hpp"
#include "enums.hpp"
#include "errors.hpp"
#include "layer.hpp"
#include "target.hpp"

namespace ondulo {

// Omega and every index must lie in [index_floor, index_ceiling]: wave numbers
// omega*n are squared, and the interface scales carry 1/n^2.
inline constexpr double index_floor = 1e-50;
inline constexpr double index_ceiling = 1e50;

// The Pruefer angle of the decaying solution just past the last interface, in
// the last medium's scale S = p*gamma: theta = half_turns*pi + atan2(s, c),
// with (sin theta, cos theta) proportional to (u, p u' / S). The pair is kept
// in [0, pi): s > 0, or s == 0 and c > 0. half_turns counts the zeros of u up
// to the last interface.
struct EndAngle {
    target_size half_turns;
    double s;
    double c;
    double scale;  // the last medium's scale p*gamma at beta, that (s, c) is taken in

    // theta as one double (loses the fraction's precision for many half turns).
    double radians() const;
    // Zeros of u on the whole line: the last medium adds one when theta lies
    // strictly between 3*pi/4 and pi modulo pi (pure decay is theta = 3*pi/4).
    target_size zeros() const;
};

// A stack prepared for many angle evaluations at one omega and polarization.
// Its distinct inner layers are found once: at each beta, every distinct
// index costs one square root and every distinct (index, thickness) one
// sine-cosine, hyperbolic tangent or exponential, however often it repeats.
// One evaluation at a time: the values of one beta are kept in the counter.
// The constructor checks the input and throws RefusedInput for fewer than
// two layers, omega or an index that is not a finite number in
// [index_floor, index_ceiling], or an inner thickness that is negative or not
// finite. The outer layers are half-spaces; their thickness is not read.
class ModeCounter {
public:
    ModeCounter(const std::vector<Layer>& layers, double omega, Polarization polarization);
    // A stack of layers with diagonal permittivity tensors. TE is the
    // isotropic problem in n_y. TM is the same Sturm-Liouville problem with
    // p = 1/eps_z and w = 1/eps_x: in a layer kappa = (n_z/n_x)
    // sqrt(omega^2 n_x^2 - beta^2) and the scale p*kappa is
    // sqrt(omega^2 n_x^2 - beta^2)/(n_x n_z), so the layer counts as one of
    // wave number omega*n_x, weight 1/(n_x n_z) and thickness d*(n_z/n_x).
    // Equal components give the isotropic layer's numbers bit for bit. The
    // same checks, on every component; RefusedInput also for a thickness
    // whose scaled value d*(n_z/n_x) is not finite.
    ModeCounter(const std::vector<DiagonalLayer>& layers, double omega, Polarization polarization);

    // omega * max(n_first, n_last): guided modes lie above.
    double light_line() const { return light_line_; }
    // omega * (largest index): guided modes lie below.
    double ceiling() const { return ceiling_; }

    // The angle at light_line() < beta <= ceiling(); RefusedInput outside
    // that range, and when the field has more than 2^32 - 1 zeros.
    EndAngle end_angle(double beta) const;

    // Guided modes with a propagation constant strictly above beta. Every beta
    // at or below the light line counts all guided modes (those above the
    // nearest double over the light line); beta at or above the ceiling counts
    // none. RefusedInput for a NaN beta and for counts above 2^32 - 1.
    target_size count(double beta) const;

    // Scale p*gamma of the last medium at beta.
    double last_scale(double beta) const;

private:
    struct Slab {
        double k;       // omega * n
        double weight;  // p: 1 (TE) or 1/n^2 (TM)
        double d;
    };
    // An inner layer of non-zero thickness, with the numbers of its medium (a
    // distinct (k, weight)) and of its distinct (medium, thickness), and
    // whether these occur again: a shared value is computed where it first
    // occurs in the stack and read from the counter where it occurs again.
    struct Inner {
        Slab slab;
        std::uint32_t medium;
        std::uint32_t layer;
        bool medium_shared;
        bool medium_first;
        bool layer_shared;
        bool layer_first;
    };
    // What a medium gives at one beta: kappa^2 signed, kappa, p*kappa.
    struct Wave {
        double radicand;
        double kappa;
        double scale;
    };
    // What a layer gives at one beta: the beta-dependent half of its step,
    // the other half depending on the angle itself (mode_count.cpp).
    struct Passage {
        enum class Kind : std::uint8_t { rotation, thin_decay, thick_decay, shear } kind;
        std::uint64_t half_turns;  // rotation: q
        double value;  // rotation: sin r; thin decay: tanh; thick decay: e^{-2 depth}; shear: length
        double cosine;  // rotation: cos r
    };

    // Checks the number of layers and omega, and prepares the slabs that
    // slab_of(j, outer) gives, in order; slab_of checks layer j.
    template <class SlabOf>
    void take(std::size_t count, double omega, SlabOf slab_of);

    static Passage passage_of(const Wave& wave, const Slab& slab, double beta);
    // end_angle; without sharing for a stack that repeats nothing.
    template <bool sharing>
    EndAngle angle(double beta) const;

    Slab first_;
    Slab last_;
    bool last_is_first_;
    bool sharing_;  // some medium or layer occurs more than once  // same k and weight: the outer scales are one value
    std::vector<Inner> inner_;  // in order
    mutable std::vector<Wave> waves_;        // of the shared media, at the beta in hand
    mutable std::vector<Passage> passages_;  // of the shared layers, at the same beta
    double light_line_;
    double ceiling_;
};

// ModeCounter(layers, omega, polarization).count(beta).
target_size guided_mode_count(const std::vector<Layer>& layers, double omega,
                              Polarization polarization, double beta);

// ModeCounter(layers, omega, polarization).end_angle(beta).
EndAngle guided_end_angle(const std::vector<Layer>& layers, double omega,
                          Polarization polarization, double beta);

}  // namespace ondulo
