#pragma once
// The field of a mode with a complex propagation constant, in closed form,
// layer by layer: the principal field u (Ey for TE, Z0*Hy for TM) is
// u_first*e^{g_first*omega*x} before the first interface (x = 0 there) and
// u_last*e^{-g_last*omega*(x - x_last)} past the last, joined across the
// inner layers by their matrices. The outer roots are those of the mode's
// sheet, so a leaky mode's field grows away from the stack in the media it
// radiates into.
//
// Components (fields vary as e^{i(beta z - omega t)}, magnetic ones divided
// by Z0): TE: Ey = u, Hx = -neff*u, Hz = -i du/dX; TM, times -i so that Ez
// is real in the first medium of a lossless mode: Hy = -i u, Ex = -i neff u/n^2,
// Ez = (1/n^2) du/dX, with X = omega*x.
//
// Normalisation of a guided mode: the non-conjugated product
// int (Ex*Hy - Ey*Hx) dx over the whole line, the reciprocity form in which
// the modes of a lossy stack are orthogonal, is +1 for TE and -1 for TM, the
// values a lossless mode has in these phases; the field then tends to the
// lossless mode's as the loss vanishes. A leaky mode has no such integral:
// its field is left with u = 1 at the first interface.
#include <vector>

#include "complex.hpp"
#include "complex_dispersion.hpp"
#include "complex_layer.hpp"
#include "enums.hpp"
#include "interruption.hpp"

namespace ondulo {

// The field is carried from both outer media and joined where it is largest
// (a carry through a layer where the field decays in its direction keeps
// only the rounding of the term that grows there), and each layer keeps its
// values on both interfaces. Inside a layer through which the field is
// damped by more than e, it is the sum of the wave that decays to the right,
// taken from the left interface, and the one that decays to the left, taken
// from the right interface: neither is lost next to the other however thick
// the layer is.
struct ComplexProfileLayer {
    double start;  // left interface (x); -inf for the first medium
    double end;    // right interface; +inf for the last medium
    Complex square;  // n^2
    Complex weight;  // p: 1 (TE) or 1/n^2 (TM)
    Complex u;       // u at the left interface (at x = 0 for the first medium)
    Complex v;       // p du/dX there
    Complex u_end;   // u and p du/dX at the right interface (inner layers)
    Complex v_end;
};

struct ComplexProfile {
    Polarization polarization;
    double omega;
    Complex neff;
    OuterRoots roots;
    std::vector<ComplexProfileLayer> layers;
    Complex factor;     // every component is multiplied by it
    bool normalised;    // a guided mode, normalised as above
    Complex raw_product;  // the product integral before normalisation (guided modes)
};

// RefusedInput for a stack ComplexDispersion refuses, and for a field that
// overflows or a guided mode whose product integral is zero. `interruption`,
// here and in the functions below that take one, counts the work of every
// layer and may stop a long stack.
ComplexProfile complex_profile(const std::vector<ComplexLayer>& layers, double omega,
                               Polarization polarization, Complex neff, const OuterRoots& roots,
                               Interruption* interruption = nullptr);

// Ex, Ey, Ez, Hx, Hy, Hz at each position, component by component (6 * count
// values, Ex at every position first). A position on an interface belongs to
// the layer after it. `interruption`, when given, counts the work of every
// position and may stop a long evaluation.
void evaluate_complex_fields(const ComplexProfile& profile, const double* x, std::size_t count,
                             Complex* out, Interruption* interruption = nullptr);

// The conjugated flux of a guided mode, Re(Ex*conj(Hy) - Ey*conj(Hx)) =
// Re(neff * p) |factor * u|^2 (magnetic components divided by Z0), integrated
// over each layer, the outer media included: inner layers by Gauss-Legendre
// quadrature on pieces of at most one unit of |k| omega x, the outer tails in
// closed form. `total` is its integral over the whole line for the normalised
// field (1 for a lossless mode; a lossy one's differs from 1 by about its
// loss), `fractions` each layer's share of it. RefusedInput for a mode that is
// not guided (its power over the whole line does not exist) or whose power is
// not positive.
struct ComplexModePower {
    std::vector<double> fractions;
    double total;
};
ComplexModePower complex_mode_power(const ComplexProfile& profile,
                                    Interruption* interruption = nullptr);

// d(neff)/d(n_j) for every layer of a guided mode, from the non-conjugated
// (reciprocity) form of first-order perturbation: a change d(eps) in layer j
// moves beta by omega*eps0 * int_j d(eps) (Ex^2 + Ey^2 - Ez^2) dx / (2 N), N
// the product integral (+-1), so d(neff)/d(n_j) = n_j * int_j (Ex^2 + Ey^2 -
// Ez^2) dx / (Z0 * N). Complex for a lossy mode; for a lossless one the
// conjugated formula's values. RefusedInput for a leaky mode.
std::vector<Complex> complex_index_sensitivities(const ComplexProfile& profile,
                                                 Interruption* interruption = nullptr);

}  // namespace ondulo
