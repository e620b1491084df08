#include "layer.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace ondulo {

std::string format_number(double value) {
    if (std::isnan(value)) return "NaN";
    std::string out = std::signbit(value) ? "-" : "";
    const double magnitude = std::fabs(value);
    if (std::isinf(magnitude)) return out + "inf";

    // Shortest round-trip digits, read off the scientific form d.ddd e±x.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                      std::chars_format::scientific);
    const std::string scientific(buffer, result.ptr);
    const auto e_pos = scientific.find('e');
    std::string digits = scientific.substr(0, e_pos);
    if (digits.size() > 1) digits.erase(1, 1);  // drop the decimal point
    // value = 0.d1d2... * 10^exponent
    const long exponent = std::strtol(scientific.c_str() + e_pos + 1, nullptr, 10) + 1;
    const long count = static_cast<long>(digits.size());

    if (exponent <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent), '0');
        out += digits;
    } else if (exponent < count) {
        out += digits.substr(0, static_cast<std::size_t>(exponent));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(exponent));
    } else {
        out += digits;
        out.append(static_cast<std::size_t>(exponent - count), '0');
    }
    return out;
}

std::string layer_text(const Layer& layer) {
    return "Layer(n=" + format_number(layer.n) + ", d=" + format_number(layer.d) + ")";
}

}  // namespace ondulo
