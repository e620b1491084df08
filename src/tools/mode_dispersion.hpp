#pragma once
// The first three derivatives of a guided mode's propagation constant with
// respect to omega (the free-space wave number 2*pi/wavelength), exact: the
// stack's dispersion function F(beta, omega) = 0 is evaluated on Taylor jets
// in omega, each layer's index a jet from its wavelength derivatives, and
// the Taylor coefficients of beta(omega) are solved order by order from
// F_beta * b_k + (the rest of the t^k coefficient) = 0.
//
// The dispersion function carries (U, V) = (principal field, its
// x-derivative over w) from the first interface to the last, w = 1 for TE
// (principal field Ey) and w = n^2 for TM (Hy):
//   in the first medium U = 1, V = gamma_0 / w_0 (the field decays towards -x);
//   through layer j of thickness d, with q = n_j^2 omega^2 - beta^2,
//     U' = C U + S w_j V,  V' = -q S / w_j U + C V,
//   C = cos(sqrt(q) d) and S = sin(sqrt(q) d)/sqrt(q), entire functions of q
//   (cosh and sinh where q < 0), so no branch of a square root is chosen;
//   F = V + gamma_last / w_last * U, zero when the field decays towards +x.
// gamma = sqrt(beta^2 - n^2 omega^2) is smooth for a bound mode (beta above
// both outer light lines).
#include <array>
#include <vector>

#include "complex.hpp"
#include "complex_layer.hpp"
#include "enums.hpp"
#include "layer.hpp"
#include "taylor_jet.hpp"

namespace ondulo {

// The Stumpff function c_k(x) = sum_i (-x)^i / (k + 2i)! for k = 0 or 1
// (c_0(x) = cos(sqrt(x)), c_1(x) = sin(sqrt(x))/sqrt(x)) and its first three
// derivatives with respect to x, from 2 c_k' = k c_{k+2} - c_{k+1}: the
// power series for |x| < 4, closed forms and the recurrence
// c_{k+2} = (1/k! - c_k)/x beyond.
std::array<double, jet_order + 1> stumpff_derivatives(unsigned k, double x);
std::array<Complex, jet_order + 1> stumpff_derivatives(unsigned k, Complex x);

// d^k n/d lambda^k for k = 1, 2, 3 of one layer, lambda in the length unit
// of the thicknesses (all 0 for a layer without dispersion).
using WavelengthDerivatives = std::array<double, 3>;

// F(beta, omega) above on jets: each layer's index as a jet in the same
// variable as omega and beta.
Jet dispersion_function_jet(const std::vector<Layer>& layers, const std::vector<Jet>& index,
                            const Jet& omega, const Jet& beta, Polarization polarization);

// d beta/d omega, d^2 beta/d omega^2 and d^3 beta/d omega^3 of the guided mode
// `beta`, in powers of the length unit (the first is the group index c/v_g).
struct PropagationDerivatives {
    double first;
    double second;
    double third;
};

// RefusedInput for a stack of fewer than two layers, a layer or omega that
// is not finite and positive, a beta not above both outer light lines, a
// list of derivatives without one entry per layer or with a value that is
// not finite, and a beta where F does not change with beta (no simple root).
PropagationDerivatives propagation_derivatives(const std::vector<Layer>& layers, double omega,
                                               Polarization polarization, double beta,
                                               const std::vector<WavelengthDerivatives>& dn_dlambda);

// The same for a guided mode of a stack with complex indices (n'' > 0
// absorbs): complex beta, d^k n/d lambda^k complex, the results complex (the
// imaginary parts are the frequency derivatives of the attenuation). The
// mode must be a slow wave in both outer media, Re(beta^2 - n^2 omega^2) > 0,
// where the principal roots are its decay constants: a leaky mode (a fast
// wave in an outer medium) is refused with RefusedInput.
using ComplexWavelengthDerivatives = std::array<Complex, 3>;
struct ComplexPropagationDerivatives {
    Complex first;
    Complex second;
    Complex third;
};
ComplexPropagationDerivatives complex_propagation_derivatives(
    const std::vector<ComplexLayer>& layers, double omega, Polarization polarization, Complex beta,
    const std::vector<ComplexWavelengthDerivatives>& dn_dlambda);

}  // namespace ondulo
