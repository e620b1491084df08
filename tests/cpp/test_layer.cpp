// Text form of numbers and layers: shortest round-trip digits, never an exponent.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include "layer.hpp"

namespace {

// One row of the formatting table: a double and the exact text it must become.
struct FormatCase {
    double value;
    const char* text;
};

// GoogleTest finds this by argument-dependent lookup when it prints a failing parameter; without
// it the struct would show as raw bytes.
void PrintTo(const FormatCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class FormatNumber : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatNumber, WritesShortestPositionalDigits) {
    EXPECT_EQ(ondulo::format_number(GetParam().value), GetParam().text);
}

constexpr double inf = std::numeric_limits<double>::infinity();

// The rows pin the special values: zero keeps its sign, NaN loses its own, and 0.1 + 0.2 needs 17
// significant digits to read back as the same double.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatNumber,
    ::testing::Values(
        FormatCase{1.5, "1.5"}, FormatCase{0.2, "0.2"}, FormatCase{1.0, "1"},
        FormatCase{2.0, "2"}, FormatCase{-2.5, "-2.5"}, FormatCase{0.0, "0"},
        FormatCase{-0.0, "-0"}, FormatCase{inf, "inf"}, FormatCase{-inf, "-inf"},
        FormatCase{std::numeric_limits<double>::quiet_NaN(), "NaN"},
        FormatCase{-std::numeric_limits<double>::quiet_NaN(), "NaN"},
        FormatCase{1e-07, "0.0000001"}, FormatCase{1e21, "1000000000000000000000"},
        FormatCase{0.1 + 0.2, "0.30000000000000004"}, FormatCase{3.48, "3.48"},
        FormatCase{123.456, "123.456"}, FormatCase{1234.0, "1234"},
        FormatCase{0.001, "0.001"}, FormatCase{100.0, "100"}));

TEST(FormatNumberExtremes, WritesEveryDigitOfTheLargestAndSmallestDoubles) {
    // The largest double has 309 integer digits: 17 significant ones, then 292 zeros.
    EXPECT_EQ(ondulo::format_number(1.7976931348623157e308),
              "17976931348623157" + std::string(292, '0'));
    // The single digit of 5e-324 stands at decimal place 324, so 323 zeros come before it.
    EXPECT_EQ(ondulo::format_number(5e-324), "0." + std::string(323, '0') + "5");
    EXPECT_EQ(ondulo::format_number(2.2250738585072014e-308),
              "0." + std::string(307, '0') + "22250738585072014");
}

TEST(LayerText, JoinsBothFields) {
    EXPECT_EQ(ondulo::layer_text({1.5, 0.2}), "Layer(n=1.5, d=0.2)");
    EXPECT_EQ(ondulo::layer_text({std::nan(""), -inf}), "Layer(n=NaN, d=-inf)");
    EXPECT_EQ(ondulo::layer_text({-0.0, 0.0}), "Layer(n=-0, d=0)");
}

}  // namespace
