// Golden table: effective indices and field samples of a few stacks, as IEEE
// 754 bit patterns, which must come out the same on every host and on the
// ARM target.
//
//   golden_tests TABLE           compare with TABLE; exit 1 on any difference
//   golden_tests --report TABLE  the same, but only report the differences
//   golden_tests --write TABLE   rewrite TABLE from this host's results
//   golden_tests --near N TABLE  compare with the table of another maths
//                                library: every count, sample count and text
//                                equal, every effective index within N ulp
//
// The table has a column per C library, since the maths functions round
// differently: values.txt for glibc, values-musl.txt for musl. Where the
// functions are not involved (counts, grids, messages) the results are the
// same, and the effective indices nearly so: that is what --near checks.
//
// Every mode of each stack, TE and TM, is listed, and for the first TE and TM
// mode a few samples of each nonzero field component. Any NaN
// matches any NaN: the sign of a NaN is not part of a result and differs
// between architectures.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "layer.hpp"
#include "multilayer.hpp"

namespace {

using ondulo::Complex;
using ondulo::FieldData;
using ondulo::Layer;
using ondulo::MultiLayer;
using ondulo::Polarization;

struct Stack {
    std::string name;
    std::vector<Layer> layers;
    // Field samples listed besides the ends and the quarters: samples where
    // glibc's FMA-based sincos and exp on x86-64 round differently from its
    // portable code (found by comparing whole profiles of the first TE and TM
    // modes), so that the table shows which code a host runs.
    std::vector<std::size_t> sensitive;
};

std::vector<Stack> stacks() {
    std::vector<Stack> out;
    out.push_back({"slab", {{1.45, 1.0}, {3.48, 0.6}, {1.45, 1.0}}, {866, 1256}});
    out.push_back({"soi", {{1.444, 1.0}, {3.476, 0.22}, {1.0, 1.0}}, {824, 1177, 2203}});
    out.push_back({"coupled",
                   {{1.45, 1.0}, {3.48, 0.3}, {1.45, 0.4}, {3.48, 0.3}, {1.45, 1.0}},
                   {1552, 1834, 2717}});
    out.push_back({"four_film",
                   {{1.0, 0.8}, {1.6, 0.5}, {2.0, 0.3}, {1.8, 0.4}, {2.2, 0.2}, {1.45, 0.8}},
                   {80, 847, 1440, 1453, 1489, 1946, 2853}});
    Stack periodic{"layers40", {}, {155, 305, 462, 1189, 1715, 1859}};
    for (int i = 0; i < 40; ++i) {
        const double n = (i == 0 || i == 39) ? 1.45 : (i % 2 ? 3.4 : 1.6);
        periodic.layers.push_back({n, 0.05 + 0.01 * (i % 7)});
    }
    out.push_back(periodic);
    return out;
}

std::string hex(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    char text[32];
    std::snprintf(text, sizeof text, "0x%016" PRIx64, bits);
    return text;
}

bool parse_hex(const std::string& text, double& value) {
    if (text.size() != 18 || text.compare(0, 2, "0x") != 0) return false;
    char* end = nullptr;
    const std::uint64_t bits = std::strtoull(text.c_str() + 2, &end, 16);
    if (*end != '\0') return false;
    std::memcpy(&value, &bits, sizeof value);
    return true;
}

// Distance in units in the last place between two finite doubles of the same sign.
std::int64_t ulps(double a, double b) {
    std::int64_t x;
    std::int64_t y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x > y ? x - y : y - x;
}

// The table's lines in order: a value line is "key = 0x<bits>", a text line
// "key = text" (stack definitions and mode counts).
struct Entry {
    std::string key;
    std::string value;
};

const char* polarization_name(Polarization p) { return p == Polarization::TE ? "TE" : "TM"; }

void add_field_samples(std::vector<Entry>& out, const std::string& prefix, const FieldData& f,
                       Polarization p, const std::vector<std::size_t>& sensitive) {
    const std::pair<const char*, const std::vector<Complex>*> te[] = {
        {"Ey", &f.Ey}, {"Hx", &f.Hx}, {"Hz", &f.Hz}};
    const std::pair<const char*, const std::vector<Complex>*> tm[] = {
        {"Ex", &f.Ex}, {"Ez", &f.Ez}, {"Hy", &f.Hy}};
    const std::size_t count = f.x.size();
    out.push_back({prefix + " samples", std::to_string(count)});
    std::vector<std::size_t> picks{0, count / 4, count / 2, (3 * count) / 4, count - 1};
    for (const std::size_t i : sensitive) {
        if (i < count) picks.push_back(i);
    }
    std::sort(picks.begin(), picks.end());
    for (const auto& [name, values] : p == Polarization::TE ? te : tm) {
        for (const std::size_t i : picks) {
            const std::string key = prefix + " " + name + "[" + std::to_string(i) + "]";
            out.push_back({key + " re", hex((*values)[i].re)});
            out.push_back({key + " im", hex((*values)[i].im)});
        }
    }
}

std::vector<Entry> compute() {
    const double pi = std::acos(-1.0);
    const double omega = 2.0 * pi / 1.55;
    std::vector<Entry> out;
    out.push_back({"omega", hex(omega)});
    for (const Stack& s : stacks()) {
        std::string layers;
        for (const Layer& layer : s.layers) {
            layers += (layers.empty() ? "" : " ") + ondulo::format_number(layer.n) + "/" +
                      ondulo::format_number(layer.d);
        }
        out.push_back({"stack " + s.name, layers});
        MultiLayer stack;
        stack.layers = s.layers;
        for (const Polarization p : {Polarization::TE, Polarization::TM}) {
            const std::string prefix = s.name + " " + polarization_name(p);
            const std::vector<double> found = ondulo::effective_indices(stack, omega, p);
            out.push_back({prefix + " modes", std::to_string(found.size())});
            for (std::size_t m = 0; m < found.size(); ++m) {
                out.push_back({prefix + " neff[" + std::to_string(m) + "]", hex(found[m])});
            }
            if (found.empty()) continue;
            auto result = ondulo::field(stack, omega, p, 0);
            if (auto* f = std::get_if<FieldData>(&result)) {
                add_field_samples(out, prefix + " mode 0", *f, p, s.sensitive);
            } else {
                out.push_back({prefix + " mode 0", std::get<ondulo::ModeNotFound>(result).message});
            }
        }
    }
    return out;
}

bool read_table(const std::string& path, std::vector<Entry>& entries) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const std::size_t eq = line.find(" = ");
        if (eq == std::string::npos) {
            std::cerr << path << ": not a table line: " << line << "\n";
            return false;
        }
        entries.push_back({line.substr(0, eq), line.substr(eq + 3)});
    }
    return true;
}

int write_table(const std::string& path, const std::vector<Entry>& entries) {
    std::ofstream out(path);
#ifdef ONDULO_GOLDEN_MUSL
    out << "# The musl column: the same entries as values.txt, computed on ARMv7 with\n"
           "# musl's maths functions (Debian's musl for armhf) under qemu-arm.\n"
           "# Rewrite with: tools/musl-arm.sh golden\n";
#endif
    out << "# Effective indices and field samples as IEEE 754 bit patterns; any NaN\n"
           "# matches any NaN. omega = 2*pi/1.55, layers as n/d from the first outer\n"
#ifdef ONDULO_GOLDEN_MUSL
           "# medium.\n";
#else
           "# medium. Rewrite with: golden_tests --write tests/golden/values.txt\n";
#endif
    for (const Entry& e : entries) out << e.key << " = " << e.value << "\n";
    if (!out) {
        std::cerr << "cannot write " << path << "\n";
        return 2;
    }
    std::cout << "wrote " << entries.size() << " entries to " << path << "\n";
    return 0;
}

// Same result: equal text, or two bit patterns that are equal or both NaN.
bool same(const std::string& expected, const std::string& actual) {
    if (expected == actual) return true;
    double a;
    double b;
    return parse_hex(expected, a) && parse_hex(actual, b) && std::isnan(a) && std::isnan(b);
}

int compare(const std::string& path, const std::vector<Entry>& actual, bool report_only) {
    std::vector<Entry> expected;
    if (!read_table(path, expected)) {
        std::cerr << "cannot read the table " << path << "\n";
        return 2;
    }
    std::map<std::string, std::string> computed;
    for (const Entry& e : actual) computed[e.key] = e.value;

    std::size_t values = 0;
    std::size_t differ = 0;
    std::size_t missing = 0;
    std::map<std::string, bool> listed;
    for (const Entry& e : expected) {
        listed[e.key] = true;
        double unused;
        if (parse_hex(e.value, unused)) ++values;
        const auto it = computed.find(e.key);
        if (it == computed.end()) {
            std::cout << "not computed: " << e.key << "\n";
            ++missing;
            continue;
        }
        if (same(e.value, it->second)) continue;
        ++differ;
        std::cout << "differs: " << e.key << ": table " << e.value << ", here " << it->second;
        double a;
        double b;
        if (parse_hex(e.value, a) && parse_hex(it->second, b) && std::isfinite(a) &&
            std::isfinite(b) && std::signbit(a) == std::signbit(b)) {
            std::cout << " (" << ulps(a, b) << " ulp)";
        }
        std::cout << "\n";
    }
    for (const Entry& e : actual) {
        if (!listed.count(e.key)) {
            std::cout << "not in the table: " << e.key << "\n";
            ++missing;
        }
    }
    std::cout << expected.size() << " entries (" << values << " values): " << differ
              << " differ, " << missing << " missing on one side\n";
    if (report_only) return 0;
    return differ == 0 && missing == 0 && values > 0 ? 0 : 1;
}

// An effective index ("... neff[m]") or a field sample ("... mode m X[i] re").
bool is_index(const std::string& key) { return key.find(" neff[") != std::string::npos; }
bool is_field_sample(const std::string& key) {
    const std::size_t n = key.size();
    return key.find(" mode ") != std::string::npos && n > 3 &&
           (key.compare(n - 3, 3, " re") == 0 || key.compare(n - 3, 3, " im") == 0);
}

// Against another maths library's table: the entries that no maths function
// decides (the stacks, omega, mode counts, sample counts, messages) equal,
// every effective index within `limit` ulp. Field samples are left out: a
// 1-ulp difference in a sine or an exponential can become many ulps of a
// small sample made of nearly cancelling terms.
int compare_near(const std::string& path, const std::vector<Entry>& actual, std::int64_t limit) {
    std::vector<Entry> expected;
    if (!read_table(path, expected)) {
        std::cerr << "cannot read the table " << path << "\n";
        return 2;
    }
    std::map<std::string, std::string> computed;
    for (const Entry& e : actual) computed[e.key] = e.value;

    std::size_t indices = 0;
    std::size_t exact = 0;
    std::size_t samples = 0;
    std::size_t failures = 0;
    std::int64_t largest = 0;
    for (const Entry& e : expected) {
        const auto it = computed.find(e.key);
        if (it == computed.end()) {
            std::cout << "not computed: " << e.key << "\n";
            ++failures;
            continue;
        }
        const std::string actual_value = it->second;
        computed.erase(it);
        if (is_field_sample(e.key)) {
            ++samples;
            continue;
        }
        if (!is_index(e.key)) {
            ++exact;
            if (e.value != actual_value) {
                std::cout << "differs: " << e.key << ": table " << e.value << ", here "
                          << actual_value << "\n";
                ++failures;
            }
            continue;
        }
        ++indices;
        double a;
        double b;
        if (!parse_hex(e.value, a) || !parse_hex(actual_value, b) || !std::isfinite(a) ||
            !std::isfinite(b) || std::signbit(a) != std::signbit(b)) {
            std::cout << "not comparable: " << e.key << ": table " << e.value << ", here "
                      << actual_value << "\n";
            ++failures;
            continue;
        }
        const std::int64_t d = ulps(a, b);
        largest = std::max(largest, d);
        if (d > limit) {
            std::cout << "differs: " << e.key << ": table " << e.value << ", here " << actual_value
                      << " (" << d << " ulp)\n";
            ++failures;
        }
    }
    for (const auto& [key, value] : computed) {
        std::cout << "not in the table: " << key << "\n";
        ++failures;
    }
    std::cout << indices << " effective indices within " << largest << " ulp (limit " << limit
              << "), " << exact << " other entries compared exactly, " << samples
              << " field samples left out: " << failures << " failures\n";
    return failures == 0 && indices > 0 && exact > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string mode = "check";
    std::int64_t near_ulps = -1;
    if (args.size() == 2 && (args[0] == "--write" || args[0] == "--report")) {
        mode = args[0].substr(2);
        args.erase(args.begin());
    } else if (args.size() == 3 && args[0] == "--near") {
        char* end = nullptr;
        near_ulps = std::strtoll(args[1].c_str(), &end, 10);
        if (args[1].empty() || *end != '\0' || near_ulps < 0) near_ulps = -1;
        mode = "near";
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-' ||
        (mode == "near" && near_ulps < 0)) {
        std::cerr << "usage: golden_tests [--write | --report | --near ULPS] TABLE\n";
        return 2;
    }
    try {
        const std::vector<Entry> entries = compute();
        if (mode == "write") return write_table(args[0], entries);
        if (mode == "near") return compare_near(args[0], entries, near_ulps);
        return compare(args[0], entries, mode == "report");
    } catch (const std::exception& e) {
        std::cerr << "golden_tests: " << e.what() << "\n";
        return 2;
    }
}
