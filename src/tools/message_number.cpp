#include "message_number.hpp"

#include <charconv>
#include <cmath>

#include "layer.hpp"

namespace ondulo {

std::string message_number(double value) {
    const double magnitude = std::fabs(value);
    if (!std::isfinite(value) || magnitude == 0.0 || (magnitude >= 1e-5 && magnitude < 1e16))
        return format_number(value);
    char buffer[32];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    return std::string(buffer, result.ptr);
}

}  // namespace ondulo
