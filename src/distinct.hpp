#pragma once
// Numbering of equal values. Values that are equal bit for bit go through the
// same operations to the same results, so whatever is computed for the first
// of them serves all the others without changing a bit. Equality is that of
// the bit patterns, not of ==: 0.0 and -0.0 differ, and a NaN equals a NaN of
// the same bits.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace ondulo {

inline std::uint64_t bits_of(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// What two values are compared by: two words, equal when both are.
struct DistinctKey {
    std::uint64_t first;
    std::uint64_t second;

    bool operator==(const DistinctKey& other) const {
        return first == other.first && second == other.second;
    }
    bool operator<(const DistinctKey& other) const {
        return first < other.first || (first == other.first && second < other.second);
    }
};

// Numbers the keys in order of first appearance: ids[i] == ids[j] exactly when
// keys[i] == keys[j], and the first key of each new value gets the next
// number. Returns how many distinct keys there are.
inline std::uint32_t number_distinct(const std::vector<DistinctKey>& keys,
                                     std::vector<std::uint32_t>& ids) {
    const std::size_t count = keys.size();
    ids.assign(count, 0);
    std::uint32_t distinct = 0;
    // Short stacks compare with the values already numbered; long ones sort.
    constexpr std::size_t linear_limit = 48;
    if (count <= linear_limit) {
        std::size_t firsts[linear_limit];
        for (std::size_t i = 0; i < count; ++i) {
            std::uint32_t id = 0;
            while (id < distinct && !(keys[firsts[id]] == keys[i])) ++id;
            if (id == distinct) firsts[distinct++] = i;
            ids[i] = id;
        }
        return distinct;
    }
    std::vector<std::uint32_t> order(count);
    for (std::size_t i = 0; i < count; ++i) order[i] = static_cast<std::uint32_t>(i);
    // Equal keys in order of position: the first of each run is its first
    // appearance.
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return keys[a] < keys[b] || (keys[a] == keys[b] && a < b);
    });
    constexpr std::uint32_t unnumbered = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> first_of(count);  // position of the first equal key
    for (std::size_t r = 0; r < count; ++r) {
        const bool starts_run = r == 0 || !(keys[order[r - 1]] == keys[order[r]]);
        first_of[order[r]] = starts_run ? order[r] : first_of[order[r - 1]];
    }
    ids.assign(count, unnumbered);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t first = first_of[i];
        if (ids[first] == unnumbered) ids[first] = distinct++;
        ids[i] = ids[first];
    }
    return distinct;
}

}  // namespace ondulo
