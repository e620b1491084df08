#pragma once
// One layer's characteristic matrix scaled so that it stays finite through
// thick evanescent or absorbing layers.
#include "complex.hpp"

namespace ondulo {

// A layer's matrix times e^{-|Im phi|}, phi = k*D with k^2 = q = n^2 - neff^2:
// [[c, s/p], [-p q s', c]] where c = cos(phi), s = D sin(phi)/phi and
// s' = s as well (k sin(phi) = q D sin(phi)/phi).
struct ScaledMatrix {
    Complex cosine;      // cos(phi) e^{-|b|}
    Complex sine_over;   // D sin(phi)/phi e^{-|b|}
    double exponent;     // |b|
};

// The layer of depth D (in X = omega*x) with wave number k, any root of k^2:
// the functions are even in k.
ScaledMatrix scaled_layer_matrix(Complex k, double depth);

}  // namespace ondulo
