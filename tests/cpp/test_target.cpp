// The platform a cross-built test binary runs on, and the 32-bit limits that
// every host shares with the target.
//
// A cross build runs under qemu-arm; if its compiler had silently built for
// the host, or linked glibc where the toolchain file names musl, its results
// would say nothing about the target. So the binary checks what it runs on:
// its own ELF header (read through /proc/self/exe, which qemu-arm maps to
// the emulated program), the width of size_t and the C library's own answers.
// The maths functions must be the C library's too: zig, which builds the musl
// target, has an exp and a hypot of its own that round differently from
// musl's, and the build links musl's in their place.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <ios>
#include <limits>
#include <string>

#include "errors.hpp"
#include "grid.hpp"

namespace {

#ifdef ONDULO_TARGET_LIBC
const std::string expected_libc = ONDULO_TARGET_LIBC;
#else
const std::string expected_libc;
#endif

// The C library of this process, from what it does rather than from the
// headers it was compiled with: glibc gives its name and version to
// confstr(_CS_GNU_LIBC_VERSION); musl has no answer there, and its text for
// error number 0 is its own.
std::string running_libc() {
    char name[64] = {};
    errno = 0;
    const std::size_t length = confstr(_CS_GNU_LIBC_VERSION, name, sizeof name);
    if (length > 0 && std::strncmp(name, "glibc ", 6) == 0) return "glibc";
    if (length == 0 && std::string(std::strerror(0)) == "No error information") return "musl";
    return "unknown (confstr: \"" + std::string(name) + "\", strerror(0): \"" +
           std::strerror(0) + "\")";
}

struct ElfHeader {
    bool read = false;
    unsigned elf_class = 0;  // 1: 32-bit, 2: 64-bit
    unsigned machine = 0;    // 40: ARM
    std::uint32_t flags = 0;
};

// The ELF header of the running program (little-endian fields).
ElfHeader own_elf_header() {
    std::ifstream in("/proc/self/exe", std::ios::binary);
    unsigned char bytes[52] = {};
    ElfHeader header;
    if (!in.read(reinterpret_cast<char*>(bytes), sizeof bytes)) return header;
    if (std::memcmp(bytes, "\x7f" "ELF", 4) != 0 || bytes[5] != 1) return header;
    header.read = true;
    header.elf_class = bytes[4];
    header.machine = static_cast<unsigned>(bytes[18] | (bytes[19] << 8));
    if (header.elf_class == 1) {
        header.flags = static_cast<std::uint32_t>(bytes[36]) |
                       static_cast<std::uint32_t>(bytes[37]) << 8 |
                       static_cast<std::uint32_t>(bytes[38]) << 16 |
                       static_cast<std::uint32_t>(bytes[39]) << 24;
    }
    return header;
}

TEST(Target, RunsOnTheArmTargetAndCLibraryItWasBuiltFor) {
    if (expected_libc.empty()) {
        GTEST_SKIP() << "a build for the host: no toolchain file named a target";
    }
    EXPECT_EQ(sizeof(std::size_t), 4u);
    EXPECT_EQ(std::numeric_limits<std::size_t>::max(), 4294967295u);
    EXPECT_EQ(running_libc(), expected_libc);

    const ElfHeader header = own_elf_header();
    ASSERT_TRUE(header.read) << "cannot read the ELF header of /proc/self/exe";
    EXPECT_EQ(header.elf_class, 1u) << "not a 32-bit program";
    EXPECT_EQ(header.machine, 40u) << "not an ARM program";
    const std::uint32_t eabi_version = header.flags >> 24;
    const std::uint32_t hard_float = 0x400;  // EF_ARM_ABI_FLOAT_HARD
    EXPECT_EQ(eabi_version, 5u);
    EXPECT_EQ(header.flags & hard_float, hard_float) << "not the hard-float ABI";
}

std::uint64_t bits_of(double x) {
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// Results on which the C libraries of the two targets, and zig's own
// functions, do not all agree, as Debian's musl 1.2.3 for armhf and glibc's
// portable code give them. exp(1) rounds to e itself with musl and glibc.
TEST(Target, MathsFunctionsAreTheCLibrarysOwn) {
    if (expected_libc.empty()) {
        GTEST_SKIP() << "a build for the host: its maths functions depend on the processor";
    }
    struct Case {
        const char* call;
        double (*function)(double, double);
        double x;
        double y;
        std::uint64_t musl;
        std::uint64_t glibc;
        std::uint64_t zig;
    };
    const auto exp_of = [](double x, double) { return std::exp(x); };
    const auto hypot_of = [](double x, double y) { return std::hypot(x, y); };
    const Case cases[] = {
        {"exp(1)", exp_of, 1.0, 0.0, 0x4005bf0a8b145769u, 0x4005bf0a8b145769u, 0x4005bf0a8b14576au},
        {"exp(-10)", exp_of, -10.0, 0.0, 0x3f07cd79b5647c9bu, 0x3f07cd79b5647c9bu, 0x3f07cd79b5647c9au},
        {"hypot(0.1, 0.1)", hypot_of, 0.1, 0.1, 0x3fc21a1851ff630bu, 0x3fc21a1851ff630au,
         0x3fc21a1851ff630au},
        {"hypot(0.2, 0.3)", hypot_of, 0.2, 0.3, 0x3fd71355d04de190u, 0x3fd71355d04de18fu,
         0x3fd71355d04de18fu},
    };
    ASSERT_TRUE(expected_libc == "musl" || expected_libc == "glibc") << expected_libc;
    for (const Case& c : cases) {
        // Through volatile, so that the compiler cannot evaluate the call itself.
        volatile double x = c.x;
        volatile double y = c.y;
        const std::uint64_t got = bits_of(c.function(x, y));
        const std::uint64_t expected = expected_libc == "musl" ? c.musl : c.glibc;
        EXPECT_EQ(got, expected) << c.call << " = " << std::hexfloat << c.function(x, y)
                                 << (got == c.zig && got != expected ? ": zig's own function" : "");
    }
}

// The sample-count rule holds counts in 32 bits on every host, and says so
// in the same words everywhere.
TEST(Target, SampleCountsEndAtTheLargest32BitCount) {
    EXPECT_EQ(ondulo::sample_count(4294967295.0, 1.0, "the stack"), 4294967295u);
    EXPECT_EQ(ondulo::sample_count(2147483647.5, 0.5, "the stack"), 4294967295u);
    EXPECT_EQ(ondulo::sample_count(0.0, 1.0, "the stack"), 0u);
    const std::string limit = " is not a sample count between 0 and 4294967295";
    for (const double extent : {4294967296.0, 4294967295.5, -1.0}) {
        try {
            ondulo::sample_count(extent, 1.0, "the stack");
            ADD_FAILURE() << "a count for " << extent;
        } catch (const ondulo::InternalFailure& e) {
            const std::string text = e.what();
            EXPECT_EQ(text.rfind("Cannot sample the stack: ceil(", 0), 0u) << text;
            EXPECT_GE(text.size(), limit.size());
            EXPECT_EQ(text.substr(text.size() - limit.size()), limit) << text;
        }
    }
}

}  // namespace
