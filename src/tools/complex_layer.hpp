#pragma once
// A homogeneous slab whose index may be complex: n = n' + i*n'', with
// n'' > 0 for an absorbing medium (fields vary as e^{i*(k*r - w*t)}).
#include "complex.hpp"

namespace ondulo {

struct ComplexLayer {
    Complex n;  // refractive index
    double d;   // thickness, in units of 1/omega
};

}  // namespace ondulo
