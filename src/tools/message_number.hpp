#pragma once

#include <string>

namespace ondulo {

// A number as the companion's messages show it: the core's plain digits
// (format_number) for magnitudes from 1e-5 to below 1e16, and the shortest
// round-trip scientific form beyond, "6.283185307179586e+300" rather than
// three hundred digits. NaN, infinities and zeros as format_number gives them.
std::string message_number(double value);

}  // namespace ondulo
