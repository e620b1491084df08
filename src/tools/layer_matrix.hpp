#pragma once
// The characteristic matrix of a layer written with cos(z) and sin(z)/z of
// z = omega*q*d, both even in z and so functions of z^2 = (omega*d)^2 * q^2
// alone. No square root and no division by q enter: the matrix stays exact
// where q, the normal wave number over omega, is 0 (a layer at its own
// critical angle, where the field inside is linear in x) or nearly so, and
// where the thickness is 0 (the identity).
//
// With the tangential field psi (Ey for TE, Z0*Hy for TM) and its slope
// sigma = (1/(i*omega)) dpsi/dx, a layer of thickness d carries the values at
// its near edge to those at its far edge by
//     psi(d)   = cos z * psi(0)          + i*omega*d*S * sigma(0)
//     sigma(d) = i*omega*d*q^2*S * psi(0) + cos z * sigma(0),
// S = sin(z)/z; the matrix has determinant 1, and its inverse, from the far
// edge to the near one, has the off-diagonal elements negated.
#include "complex.hpp"

namespace ondulo {

// cos(z) and sin(z)/z from z^2 by their Taylor series, for |z^2| <= 1 (the
// first term left out, z^22/22!, is below 10^-21 there). z^2 = 0 gives
// exactly 1 and 1.
struct EvenFunctions {
    Complex cosine;
    Complex sinc;
};

inline EvenFunctions even_functions(Complex z2) {
    // Horner's scheme from the smallest term: cos z = sum (-z^2)^k/(2k)!,
    // sin z / z = sum (-z^2)^k/(2k+1)!.
    Complex cosine = from_real(1.0);
    Complex sinc = from_real(1.0);
    for (int k = 10; k >= 1; --k) {
        const double even = static_cast<double>((2 * k - 1) * (2 * k));
        const double odd = static_cast<double>((2 * k) * (2 * k + 1));
        cosine = from_real(1.0) - (z2 * cosine) * from_real(1.0 / even);
        sinc = from_real(1.0) - (z2 * sinc) * from_real(1.0 / odd);
    }
    return EvenFunctions{cosine, sinc};
}

// The matrix from (psi, sigma) at x = 0 to (psi, sigma) at x = distance in a
// medium of q^2 = n^2 - u^2, for |omega*distance|^2 * |q^2| <= 1.
struct LayerMatrix {
    Complex diagonal;  // cos z
    Complex upper;     // i*omega*d*S: sigma into psi
    Complex lower;     // i*omega*d*q^2*S: psi into sigma
};

inline LayerMatrix layer_matrix(Complex q2, double omega, double distance) {
    const double length = omega * distance;
    const EvenFunctions f = even_functions(q2 * from_real(length * length));
    const Complex upper = Complex{0.0, length} * f.sinc;
    return LayerMatrix{f.cosine, upper, upper * q2};
}

}  // namespace ondulo
