#pragma once
// The dispersion function of a planar stack whose indices may be complex, as
// an analytic function on the surface of its two outer square roots.
//
// In normalised units (X = omega*x, neff = beta/omega) the field u (Ey for TE,
// Hy for TM) solves (p u')' + (n^2 - neff^2) p u = 0 in every layer, with
// p = 1 (TE) or 1/n^2 (TM); u and p u' are continuous. The outer media give
// u = e^{g_first X} before the first interface and u = e^{-g_last (X - X_last)}
// past the last, with g^2 = neff^2 - n^2 in each. Crossing the inner layers
// from (u, p u') = (1, p_first g_first) gives (U, V), and
//     f = p_last g_last U + V
// vanishes at every mode. f depends on neff only through neff^2, g_first and
// g_last; the inner layers enter through cos(k D) and sin(k D)/k and k sin(k D)
// (k^2 = n^2 - neff^2), which are entire in k^2, so f has no branch cut of its
// own. The two outer roots are the only multivaluedness: four sheets in neff.
//
// Uniformising variable. With unequal outer media, w = (g_first - g_last)/2
// gives both roots single-valuedly, g_first = w + delta/(4w) and
// g_last = delta/(4w) - w with delta = n_last^2 - n_first^2, and neff^2 =
// n_first^2 + g_first^2: every sheet is one region of the w plane and f is
// analytic there (w = 0 is neff = infinity). With equal outer media,
// g_last = +-g_first exactly, and g_first itself is the variable of each of
// the two functions (sign +1: both proper or both improper; -1: one of each).
//
// Scaling. f grows like e^{|Im k| D} through every absorbing or evanescent
// layer. Each layer's matrix is taken times e^{-|Im k D|} and the pair is
// rescaled by powers of two; the factors, all real and positive, are carried
// as one exponent. The phase of f, which the count rests on, is that of the
// scaled value.
#include <vector>

#include "complex.hpp"
#include "complex_layer.hpp"
#include "enums.hpp"

namespace ondulo {

// value * e^{exponent}: a complex number whose magnitude may be far outside
// the range of a double.
struct ScaledComplex {
    Complex value;
    double exponent;
};

// The two outer transverse wave numbers of a point on the surface, divided by
// omega: g^2 = neff^2 - n^2. Re g > 0: the field decays away from the stack
// in that medium (the proper branch); Re g < 0: it grows (improper).
struct OuterRoots {
    Complex first;
    Complex last;
};

// A point of the surface: neff^2 and its outer roots.
struct SurfacePoint {
    Complex neff_squared;
    OuterRoots roots;
};

// One evaluation at a time: the layers' matrices of one neff^2 are kept in
// the object.
class ComplexDispersion {
public:
    // RefusedInput for fewer than two layers, omega or a thickness that is
    // not finite or is negative (inner layers), an index that is zero or not
    // finite.
    ComplexDispersion(const std::vector<ComplexLayer>& layers, double omega,
                      Polarization polarization);

    // The product of the inner layers' matrices at neff^2, mapping (u, p u')
    // at the first interface to the last, times e^{-exponent}.
    struct Transfer {
        Complex m11, m12, m21, m22;
        double exponent;
        Complex neff_squared;  // where it was taken
    };
    Transfer transfer(Complex neff_squared) const;

    // f at a point of the surface from the inner layers' matrix there: one
    // matrix serves all four sheets over one neff. Where the matrix has lost
    // f to cancellation (below), f is taken again from the waves.
    ScaledComplex value(const Transfer& matrix, const OuterRoots& roots) const;

    // f carried across the inner layers as the two waves of each layer, each
    // with its own magnitude. The matrix holds the wave that an evanescent
    // layer damps only next to the one it amplifies, so past a thick layer
    // the damped one is lost; and on a sheet where an outer medium's root
    // is that layer's own wave (a layer of that medium's index beside it,
    // the root improper), f is that lost part alone, and the matrix gives
    // rounding for it, or 0. Here the waves cross an interface between
    // layers of equal wave numbers unchanged, and a layer whose n^2 lies
    // near an outer medium's takes its wave number from that medium's root
    // (k = i g sqrt(1 - (n^2 - n_outer^2)/g^2)), so that a wave that is the
    // outer medium's own stays exactly one wave.
    ScaledComplex wave_value(Complex neff_squared, const OuterRoots& roots) const;

    // f at a point of the surface, scaled.
    ScaledComplex value(const SurfacePoint& point) const {
        return value(transfer(point.neff_squared), point.roots);
    }

    // A bound on how far the phases k*D of the inner layers move between two
    // values of neff^2: the sum over layers of D * |k_b - k_a| (each k's sign
    // taken nearer the other), bounded by D * min(|dq| / sqrt(S), sqrt(S))
    // with S = |q_a| + |q_b|, q = n^2 - neff^2 (|k_a +- k_b|^2 add up to
    // 2 S). Every wave e^{+-i k D} of the stack changes its phase and its
    // log-magnitude by at most that much, so a sampling step that keeps it
    // small cannot skip whole turns of the phase of f.
    double phase_travel(Complex neff_squared_a, Complex neff_squared_b) const;

    // neff^2 - n^2 of the first and the last medium.
    Complex first_radicand(Complex neff_squared) const { return neff_squared - first_square_; }
    Complex last_radicand(Complex neff_squared) const { return neff_squared - last_square_; }

    // The outer media are the same (bit for bit): g_last = +-g_first.
    bool equal_outer() const { return equal_outer_; }
    // n_last^2 - n_first^2.
    Complex delta() const { return last_square_ - first_square_; }
    Complex first_square() const { return first_square_; }
    Complex last_square() const { return last_square_; }
    Complex first_index() const { return first_index_; }
    Complex last_index() const { return last_index_; }

    // The point of uniformising variable w: for unequal outer media w =
    // (g_first - g_last)/2 (`sign` unused); for equal ones w = g_first and
    // g_last = sign * w.
    SurfacePoint at_variable(Complex w, int sign) const;
    // The variable of a point, and the sign for equal outer media.
    Complex variable_of(const OuterRoots& roots) const;
    int sign_of(const OuterRoots& roots) const;

    double omega() const { return omega_; }
    Polarization polarization() const { return polarization_; }
    // The largest |n| of the stack.
    double largest_modulus() const { return largest_modulus_; }
    // Every index has imaginary part zero.
    bool lossless() const { return lossless_; }
    // The smallest and the largest Im(n^2) of all layers, the outer media
    // included: for a bound TE mode Im(neff^2) lies between them (it is their
    // average weighted by |Ey|^2).
    double smallest_gain_term() const { return smallest_im_square_; }
    // The work of one evaluation, in the units of Interruption (about one
    // layer of one sample): one per inner layer, and some for the rest.
    std::uint64_t evaluation_cost() const { return static_cast<std::uint64_t>(inner_.size()) + 8; }
    double largest_loss_term() const { return largest_im_square_; }

private:
    struct Inner {
        Complex square;   // n^2
        Complex weight;   // p
        Complex inverse;  // 1/p
        double depth;     // omega * d
        std::size_t distinct;  // its (n^2, depth) among distinct_
    };
    std::vector<Inner> inner_;
    // The distinct inner layers (equal bits of n and thickness): a layer that
    // occurs again reuses the matrix of its first occurrence, so a Bragg
    // mirror of 40 layers computes two or a few of them per evaluation.
    std::vector<std::size_t> distinct_;  // index in inner_ of each one's first occurrence
    struct LayerMatrix {
        Complex cosine;
        Complex sine_over;
        double exponent;
    };
    mutable std::vector<LayerMatrix> matrices_;  // of the distinct layers, at the neff^2 in hand
    // The inner layers by index, with their total thickness (omega * d).
    struct Travel {
        Complex square;
        double depth;
    };
    std::vector<Travel> travel_;
    Complex first_index_;
    Complex last_index_;
    Complex first_square_;
    Complex last_square_;
    Complex first_weight_;
    Complex last_weight_;
    double omega_;
    Polarization polarization_;
    bool equal_outer_;
    bool lossless_;
    double largest_modulus_;
    double smallest_im_square_;
    double largest_im_square_;
};

}  // namespace ondulo
