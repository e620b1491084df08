#pragma once
// One homogeneous slab of the stack, and its text form.
#include <string>

namespace ondulo {

struct Layer {
    double n;  // refractive index
    double d;  // thickness, in units of 1/omega
};

// Shortest round-trip digits, always positional ("1", "0.0000001",
// "1000000000000000000000"), "NaN" without sign, "inf" with the sign bit's minus.
std::string format_number(double value);

// "Layer(n=..., d=...)"
std::string layer_text(const Layer& layer);

}  // namespace ondulo
