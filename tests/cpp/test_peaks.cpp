// Streaming peak detection: plateaus, thresholds, edges of the sequence,
// non-finite values.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "peaks.hpp"

namespace {

using Ranges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

Ranges detect(const std::vector<double>& values, double threshold) {
    ondulo::PeakDetector detector(threshold);
    Ranges found;
    ondulo::PeakRange peak{0, 0};
    for (const double v : values) {
        if (detector.push(v, peak)) found.emplace_back(peak.start, peak.end);
    }
    return found;
}

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct PeakCase {
    const char* name;
    std::vector<double> values;
    double threshold;
    Ranges peaks;
};

TEST(PeakDetector, FindsExactlyTheListedPeaks) {
    const PeakCase cases[] = {
        {"single sample", {0, 1, 0}, 0, {{1, 2}}},
        {"plateau of two", {0, 1, 1, 0}, 0, {{1, 3}}},
        {"plateau of three", {0, 1, 1, 1, 0}, 0, {{1, 4}}},
        {"index 0 never starts a peak", {2, 2, 1}, 0, {{1, 2}}},
        {"flat step on a falling slope", {3, 2, 2, 1}, 0, {{2, 3}}},
        {"run reaching the end", {0, 1, 1}, 0, {}},
        {"rise reaching the end", {0, 1, 2}, 0, {}},
        {"plateau that rises again", {0, 1, 1, 2, 0}, 0, {{3, 4}}},
        {"two peaks", {0, 2, 0, 3, 0}, 0, {{1, 2}, {3, 4}}},
        {"threshold reached exactly", {0, 1, 0}, 1, {{1, 2}}},
        {"below the threshold, the scan goes on", {0, 1, 0, 6, 0, 4, 0}, 5, {{3, 4}}},
        {"plateau below the threshold", {0, 1, 1, 0}, 2, {}},
        {"one sample", {5}, -10, {}},
        {"two samples", {0, 5}, -10, {}},
        {"empty", {}, -10, {}},
        {"NaN first", {nan, 0, 1, 0}, -10, {}},
        {"infinite first", {inf, 0, 1, 0}, -10, {}},
        {"minus infinity first", {-inf, 0, 1, 0}, -10, {}},
        {"NaN at a peak", {0, nan, 0, 1, 0}, -10, {{3, 4}}},
        {"the sample after a NaN is no peak", {0, 1, nan, 2, 0, 3, 0}, -10, {{5, 6}}},
        {"minus infinity inside", {0, -inf, 1, 0}, -10, {{2, 3}}},
        {"negative values", {-5, -3, -4, -2, -2, -6}, -3.5, {{1, 2}, {3, 5}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detect(c.values, c.threshold), c.peaks) << c.name;
    }
}

TEST(PeakDetector, StreamsLongSequences) {
    // A million samples of a sawtooth with teeth of 1000: one peak per tooth,
    // each at the last sample before the drop.
    ondulo::PeakDetector detector(0.0);
    ondulo::PeakRange peak{0, 0};
    std::uint64_t count = 0;
    for (std::uint64_t i = 0; i < 1000000; ++i) {
        if (detector.push(static_cast<double>(i % 1000), peak)) {
            ++count;
            ASSERT_EQ(peak.end, peak.start + 1);
            ASSERT_EQ(peak.start % 1000, 999u);
        }
    }
    EXPECT_EQ(count, 999u);  // the last tooth never drops
}

}  // namespace
