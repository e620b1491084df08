#pragma once
// The last digits of a located root, and above all its imaginary part, by a
// few Newton steps in neff itself on the root's sheet.
//
// The search refines a root in the uniformising variable w, where a tiny
// Im neff is a tiny move of an O(1) complex number: there the imaginary part
// is known only to about 1e-16 |neff|. Here the dispersion relation is
// evaluated at neff directly, each outer transverse wave number computed
// from (neff - n)(neff + n) and given the sign of the located root's, every
// square root by a formula whose small imaginary part carries relative
// precision. At a nearly real neff every quantity's small imaginary part is
// then carried to relative precision by complex arithmetic, and so is
// Im neff, down to 1e-20 and below.
//
// A barrier (an inner layer through which the field is evanescent) would
// still hide a leaky mode's loss: its transfer matrix holds cosh and sinh of
// gamma*D, where the counter-wave's e^{-2 gamma D} is lost next to 1 once it
// falls below the rounding, and with it the coupling to the far side. So
// when a layer has Im(k) D > 1, the fields from both outer media are carried
// up to that layer's two faces and matched there by their Wronskian, written
// in the layer's two exponential waves, with e^{2ikD} (|.| <= 1) kept apart:
//     G = (K u1 - v1)(K u2 + v2) - (K u1 + v1)(K u2 - v2) e^{2ikD},
// K = i k p, (u, v) = (u, p u') of each side on its face, Im k >= 0. G is the
// Wronskian times 2K e^{ikD}: analytic in neff on the sheet, and zero at the
// same modes. Without such a layer G = -f, the field carried across the stack.
#include <cmath>
#include <cstdint>
#include <vector>

#include "complex_dispersion.hpp"
#include "complex_layer.hpp"
#include "complex_modes.hpp"
#include "enums.hpp"
#include "interruption.hpp"

namespace ondulo {

class RootPolish {
public:
    // The stack as ComplexDispersion takes it (already checked there).
    RootPolish(const std::vector<ComplexLayer>& layers, double omega, Polarization polarization);

    // The outer roots at neff with the signs nearest to `near`.
    OuterRoots roots_at(Complex neff, const OuterRoots& near) const;

    // G at neff on the sheet of `roots`, matched in inner layer `barrier`
    // (an index among the layers, 1 .. size-2) or, with barrier 0, at the
    // last interface.
    ScaledComplex value(Complex neff, const OuterRoots& roots, std::size_t barrier) const;

    // G divided by one of its factors P = K u1 - v1 (`below`) or
    // Q = K u2 + v2 (`above`), G = P Q - C; with barrier 0, P = G and Q = 1.
    enum class Side { none, below, above };
    ScaledComplex value_over(Complex neff, const OuterRoots& roots, std::size_t barrier, Side side) const;

    // The inner layer with the largest Im(k) D at neff when that exceeds 1,
    // else 0.
    std::size_t barrier_at(Complex neff) const;

    // Polishes a simple root in place and classifies it again; a root that
    // the steps would move by more than 1e-9 |neff|, or out of `region`, or
    // by half the distance `neighbour` to the nearest other root on its
    // sheet, or in steps that do not settle, is left as it was; its slope's
    // step shrinks until two slopes agree, near another root too. Returns
    // the evaluations of G.
    // `interruption`, if given, may stop the steps.
    std::uint64_t polish(ComplexRoot& root, const ComplexDispersion& dispersion, const Region& region,
                         double neighbour = INFINITY, Interruption* interruption = nullptr) const;

private:
    // G = below * above - coupling, times e^{below_exponent + above_exponent}.
    struct Matching {
        Complex below;
        Complex above;
        Complex coupling;
        double below_exponent;
        double above_exponent;
    };
    Matching match(Complex neff, const OuterRoots& roots, std::size_t barrier) const;

    struct Medium {
        Complex n;
        Complex square;
        Complex weight;   // p
        Complex inverse;  // 1/p
        double depth;     // omega * d
    };
    std::vector<Medium> media_;
    double omega_;
};

// Polishes every simple root of a search; `interruption` may stop it.
// Returns the evaluations.
std::uint64_t polish_roots(const std::vector<ComplexLayer>& layers, const ComplexDispersion& dispersion,
                           const Region& region, std::vector<ComplexRoot>& roots, Interruption& interruption);

}  // namespace ondulo
