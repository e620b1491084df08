#pragma once
// A long computation reports the work it has done, and at regular intervals
// lets its caller stop it. The caller's check runs between samples, never in
// the middle of one, and stops the computation by throwing; everything the
// computation holds is released on the way out. The default checks nothing.
#include <cstdint>

namespace ondulo {

class Interruption {
public:
    using Check = void (*)(void* context);

    // One unit is about the work of one layer of one search sample (10 to
    // 40 ns); 2^20 units between checks is about 10 to 40 ms of work.
    static constexpr std::uint64_t default_interval = std::uint64_t{1} << 20;

    Interruption() = default;
    Interruption(Check check, void* context, std::uint64_t interval = default_interval)
        : check_(check), context_(context), interval_(interval) {}

    // Counts `units` of work done; runs the check once an interval is full.
    void advance(std::uint64_t units) {
        done_ += units;
        if (done_ >= interval_) {
            done_ = 0;
            if (check_ != nullptr) check_(context_);
        }
    }

private:
    Check check_ = nullptr;
    void* context_ = nullptr;
    std::uint64_t interval_ = default_interval;
    std::uint64_t done_ = 0;
};

}  // namespace ondulo
