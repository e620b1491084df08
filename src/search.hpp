#pragma once
// The effective-index search: a scan of the stack's characteristic function,
// refined level by level around its peaks.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "enums.hpp"
#include "interruption.hpp"
#include "target.hpp"

namespace ondulo {

struct MultiLayer;

// The text of a requested mode that the search did not find.
struct ModeNotFound {
    std::string message;
};

// Every effective index the search finds, largest first. InternalFailure for
// an empty stack or a window whose sample count a 32-bit size_t cannot hold.
// `interruption` may stop a long search between two samples.
std::vector<double> effective_indices(const MultiLayer& stack, double omega,
                                      Polarization polarization, Interruption interruption = {});

// The number of characteristic evaluations that effective_indices makes for
// the same arguments: the figure that its cost is proportional to.
std::uint64_t search_sample_count(const MultiLayer& stack, double omega,
                                  Polarization polarization);

// "Mode {mode} not found. Only {count} modes (0->{count - 1}) available.", the
// last number in 32-bit unsigned arithmetic (4294967295 for no modes).
std::string mode_not_found_message(target_size mode, target_size count);

// Effective index of mode `mode` (0: the largest), or the failure text.
std::variant<double, ModeNotFound> neff(const MultiLayer& stack, double omega,
                                        Polarization polarization, target_size mode,
                                        Interruption interruption = {});

}  // namespace ondulo
