#pragma once
// The closed-form profile of one mode of a planar stack: in every layer each
// of the six components is a*e^{+i*kz*(x - r)} + b*e^{-i*kz*(x - r')}, with
// the forward term referenced at r and the backward one at r', and the
// conventions of MultiLayer.field (x = 0 at the first interface, the
// amplitudes carried from the pair (0, 1) of the principal component in the
// first medium, magnetic components divided by Z0), normalised so that the
// power integral of Ex*conj(Hy) - Ey*conj(Hx) over the whole line, the outer
// tails integrated analytically, is 1.
#include <array>
#include <vector>

#include "complex.hpp"
#include "enums.hpp"
#include "interruption.hpp"
#include "layer.hpp"
#include "transfer_matrix.hpp"

namespace ondulo {

// The components in the order Ex, Ey, Ez, Hx, Hy, Hz.
enum Component : unsigned { Ex = 0, Ey, Ez, Hx, Hy, Hz };
inline constexpr unsigned component_count = 6;

// In a layer through which the field is evanescent or damped (Im kz > 0),
// the forward term decays towards +x and the backward one towards -x: each
// is referenced at the interface where it is largest, the forward one at the
// left and the backward one at the right, so that neither amplitude nor
// exponential grows with the layer's thickness. In a layer where the field
// oscillates (kz real), and in the outer media, both share one reference.
struct ProfileLayer {
    double start;      // left interface; -inf for the first medium
    double end;        // right interface; +inf for the last medium
    double reference;  // r, the forward term's: the left interface, 0 for the first medium
    double back_reference;  // r', the backward term's: the right interface or r
    double n;
    Complex kz;  // normal wave number, sqrt((n*omega)^2 - beta^2), principal root
    std::array<AmplitudePair, component_count> amplitudes;
};

struct ModeProfile {
    Polarization polarization;
    double omega;
    double beta;
    std::vector<ProfileLayer> layers;
    // The power integral before normalisation, of the field as carried and
    // joined (its largest amplitudes about 1); the amplitudes are divided by
    // its principal square root.
    Complex raw_power;
};

// The profile of the mode of propagation constant `beta`. RefusedInput
// when the stack has fewer than two layers, a layer or omega is not finite
// and positive (thicknesses finite and not negative), or the field does not
// decay into both outer media (beta not above both outer light lines) or
// carries no power. `interruption`, here and in the functions below that
// take one, counts the work of every layer and may stop a long stack.
ModeProfile mode_profile(const std::vector<Layer>& layers, double omega,
                         Polarization polarization, double beta,
                         Interruption* interruption = nullptr);

// The index of the layer that holds position x: a position on an interface
// belongs to the far layer (the one on its right).
std::size_t layer_at(const ModeProfile& profile, double x);

// The six components at each position, component by component: out holds
// 6 * x.size() values, Ex at all positions first. One complex exponential
// pair per position. `interruption`, when given, counts the work of every
// position and may stop a long evaluation.
void evaluate_fields(const ModeProfile& profile, const double* x, std::size_t count,
                     Complex* out, Interruption* interruption = nullptr);

// One component in one layer: a*e^{+i*k*(x - forward)} + b*e^{-i*k*(x - backward)}.
struct LayerWave {
    AmplitudePair pair;
    Complex k;
    double forward;   // the forward term's reference
    double backward;  // the backward term's reference
};

// The integral of f * conj(g) over [from, to] (either end may be infinite),
// in closed form, each product of two terms anchored at the end of the
// segment where it is largest. InternalFailure when a term does not decay
// towards an infinite end.
Complex product_integral(const LayerWave& f, const LayerWave& g, double from, double to);

// The same for waves whose two terms share one reference.
inline Complex product_integral(AmplitudePair f, Complex kf, double rf, AmplitudePair g,
                                Complex kg, double rg, double from, double to) {
    return product_integral(LayerWave{f, kf, rf, rf}, LayerWave{g, kg, rg, rg}, from, to);
}

// Integrals over layer j of the profile: of f*conj(g) for components f, g.
Complex layer_integral(const ModeProfile& profile, std::size_t j, Component f, Component g);

// The power flux Ex*conj(Hy) - Ey*conj(Hx) integrated over layer j.
Complex layer_power(const ModeProfile& profile, std::size_t j);

// |Ex|^2 + |Ey|^2 + |Ez|^2 and |Hx|^2 + |Hy|^2 + |Hz|^2 integrated over layer j
// (the H components as stored, divided by Z0).
double layer_electric_energy(const ModeProfile& profile, std::size_t j);
double layer_magnetic_energy(const ModeProfile& profile, std::size_t j);

// The share of the power in every layer, the outer media included.
std::vector<double> power_fractions(const ModeProfile& profile, Interruption* interruption = nullptr);

// The group index c/v_g from the energy and the power of the mode: the
// electric energy weighted, in each layer, by d(omega*eps)/d(omega) =
// n^2 - 2*n*lambda*dn/dlambda, with dn/dlambda given per layer (zeros for
// layers without dispersion, lambda = 2*pi/omega). InternalFailure when the
// list does not have one entry per layer.
double group_index(const ModeProfile& profile, const std::vector<double>& dn_dlambda,
                   Interruption* interruption = nullptr);

// d(neff)/d(n_j) for every layer (first-order perturbation of the
// permittivity: the Hellmann-Feynman theorem), and d(neff)/d(d_j) from the
// field on the interface that moves (the outer media's entries are 0).
struct Sensitivities {
    std::vector<double> index;
    std::vector<double> thickness;
};
Sensitivities sensitivities(const ModeProfile& profile, Interruption* interruption = nullptr);

// The integrals of (E_a x conj(H_b)) . z and (E_b x conj(H_a)) . z over the
// whole line, on the merged interfaces of both stacks: 1 and 1 for a mode
// with itself, 0 and 0 for two distinct modes of one lossless stack.
// RefusedInput for modes at different omega.
struct Overlaps {
    Complex ab;
    Complex ba;
};
Overlaps overlap(const ModeProfile& a, const ModeProfile& b, Interruption* interruption = nullptr);

}  // namespace ondulo
