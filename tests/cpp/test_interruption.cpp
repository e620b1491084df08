// Long computations let their caller stop them: the check runs at regular
// intervals of work, a check that throws ends the computation with its
// exception, and a check that does not throw changes no result.
#include <gtest/gtest.h>

#include <cmath>
#include <variant>
#include <vector>

#include "guided_modes.hpp"
#include "helpers.hpp"
#include "interruption.hpp"
#include "multilayer.hpp"

namespace {

using ondulo::Interruption;
using ondulo::MultiLayer;
using ondulo::Polarization;
using testing_support::same_bits;
using testing_support::stack_of;

const double pi = std::acos(-1.0);
const double omega = 2.0 * pi / 1.55;

struct Stopped {};

// Counts its calls, and throws Stopped once it has been called `stop_after` times.
struct Check {
    int calls = 0;
    int stop_after = -1;

    static void run(void* context) {
        auto& check = *static_cast<Check*>(context);
        ++check.calls;
        if (check.calls == check.stop_after) throw Stopped{};
    }
    Interruption every(std::uint64_t units) { return Interruption(run, this, units); }
};

TEST(Interruption, ChecksOnceEveryFullInterval) {
    Check check;
    Interruption interruption = check.every(10);
    for (int i = 0; i < 3; ++i) interruption.advance(3);
    EXPECT_EQ(check.calls, 0);
    interruption.advance(3);  // 12 units: one interval full
    EXPECT_EQ(check.calls, 1);
    for (int i = 0; i < 3; ++i) interruption.advance(3);  // 9 more since the check
    EXPECT_EQ(check.calls, 1);
    interruption.advance(1);
    EXPECT_EQ(check.calls, 2);
}

const MultiLayer soi = stack_of({{1.444, 1.0}, {3.476, 0.22}, {1.0, 1.0}}, 0.001);

TEST(Interruption, ACheckThatReturnsChangesNoResult) {
    for (const Polarization polarization : {Polarization::TE, Polarization::TM}) {
        Check check;
        const auto plain = ondulo::effective_indices(soi, omega, polarization);
        const auto checked = ondulo::effective_indices(soi, omega, polarization, check.every(64));
        ASSERT_EQ(checked.size(), plain.size());
        for (std::size_t m = 0; m < plain.size(); ++m) EXPECT_TRUE(same_bits(checked[m], plain[m]));
        // About 2,000 samples of three layers.
        EXPECT_GT(check.calls, 50);

        Check field_check;
        const auto field_plain = std::get<ondulo::FieldData>(ondulo::field(soi, omega, polarization, 0));
        const auto field_checked = std::get<ondulo::FieldData>(
            ondulo::field(soi, omega, polarization, 0, field_check.every(64)));
        ASSERT_EQ(field_checked.Ey.size(), field_plain.Ey.size());
        for (std::size_t s = 0; s < field_plain.Ey.size(); ++s) {
            EXPECT_TRUE(same_bits(field_checked.Ex[s], field_plain.Ex[s]));
            EXPECT_TRUE(same_bits(field_checked.Ey[s], field_plain.Ey[s]));
            EXPECT_TRUE(same_bits(field_checked.Hz[s], field_plain.Hz[s]));
        }
        EXPECT_GT(field_check.calls, check.calls);  // the search, then the grid and components

        Check modes_check;
        const auto modes_plain = ondulo::guided_modes(soi.layers, omega, polarization);
        const auto modes_checked =
            ondulo::guided_modes(soi.layers, omega, polarization, modes_check.every(3));
        ASSERT_EQ(modes_checked.size(), modes_plain.size());
        for (std::size_t m = 0; m < modes_plain.size(); ++m)
            EXPECT_TRUE(same_bits(modes_checked[m].beta, modes_plain[m].beta));
        // One check per count of three layers: the two ends, then at least one per mode.
        EXPECT_GE(modes_check.calls, static_cast<int>(2 + modes_plain.size()));
    }
}

// Each computation, stopped by the first check that it makes.
TEST(Interruption, AThrowingCheckEndsEveryLongComputation) {
    MultiLayer fine = soi;
    fine.plot_step = 1e-6;  // 2.2 million samples
    const struct {
        const char* name;
        void (*run)(const MultiLayer&, Interruption);
    } computations[] = {
        {"search", [](const MultiLayer& s, Interruption i) {
             ondulo::effective_indices(s, 1000.0 * omega, Polarization::TE, i);
         }},
        {"grid", [](const MultiLayer& s, Interruption i) { ondulo::get_grid_data(s, i); }},
        {"index", [](const MultiLayer& s, Interruption i) { ondulo::index_profile(s, i); }},
        {"field", [](const MultiLayer& s, Interruption i) {
             ondulo::field(s, omega, Polarization::TM, 0, i);
         }},
        // About 70,000 modes of a 50 mm film, some 15 counts each.
        {"guided modes", [](const MultiLayer&, Interruption i) {
             ondulo::guided_modes({{1.0, 1.0}, {1.5, 5e4}, {1.0, 1.0}}, omega, Polarization::TE, i);
         }},
    };
    for (const auto& computation : computations) {
        SCOPED_TRACE(computation.name);
        Check check;
        check.stop_after = 1;
        EXPECT_THROW(computation.run(fine, check.every(Interruption::default_interval)), Stopped);
        EXPECT_EQ(check.calls, 1);
    }
}

}  // namespace
