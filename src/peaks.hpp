#pragma once
// Streaming peak detector. Values arrive one at a time; a peak is a single
// sample, or a run of exactly equal samples, reached without a drop and left
// by a strictly lower sample, whose value is at least the threshold. Index 0
// never starts a peak, and a run still open at the last sample is never
// reported. The detector keeps a fixed handful of numbers, whatever the length
// of the sequence.
#include <cstdint>

namespace ondulo {

// Half-open index range [start, end) of equal values.
struct PeakRange {
    std::uint64_t start;
    std::uint64_t end;
};

class PeakDetector {
public:
    explicit PeakDetector(double threshold) : threshold_(threshold) {}

    // Takes the next value; returns true and fills `peak` when this value
    // closes a peak.
    bool push(double v, PeakRange& peak) {
        const std::uint64_t c = count_++;
        if (c == 0) {
            first_ = v;
            // 0 for a finite first value, NaN otherwise: every later
            // comparison with it then fails and nothing is found.
            zero_ = v - v;
            return false;
        }
        if (c == 1) {
            prev_ = v;
            rise_ = v - first_;
            return false;
        }
        const double fall = prev_ - v;
        if (!(rise_ >= zero_)) {
            // Coming down (or undefined): nothing can end here.
            in_run_ = false;
        } else if (fall == zero_) {
            // Flat step: a run of equal values starts or goes on.
            if (!in_run_) {
                in_run_ = true;
                run_start_ = c - 1;
                run_value_ = prev_;
            }
            prev_ = v;
            return false;
        } else if (fall >= zero_) {
            // Strict drop after a rise or a flat step: a peak ends here.
            const std::uint64_t start = in_run_ ? run_start_ : c - 1;
            const double height = in_run_ ? run_value_ : prev_;
            in_run_ = false;
            prev_ = v;
            rise_ = zero_ - fall;
            if (height >= threshold_) {
                peak = PeakRange{start, c};
                return true;
            }
            return false;
        } else {
            in_run_ = false;
        }
        prev_ = v;
        rise_ = zero_ - fall;
        return false;
    }

private:
    double threshold_;
    std::uint64_t count_ = 0;
    double first_ = 0.0;
    double zero_ = 0.0;
    double prev_ = 0.0;
    double rise_ = 0.0;
    double run_value_ = 0.0;
    std::uint64_t run_start_ = 0;
    bool in_run_ = false;
};

}  // namespace ondulo
