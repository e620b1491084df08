#pragma once
// The sampling grid of a stack and its index profile.
#include <vector>

#include "interruption.hpp"
#include "target.hpp"

namespace ondulo {

struct MultiLayer;

struct GridData {
    std::vector<double> x;                  // sample positions, from -d(0) by plot_step
    std::vector<double> boundaries;         // reference position of each layer, then the far edge
    std::vector<target_size> sample_bounds; // layer i owns samples [sample_bounds[i], sample_bounds[i+1])
};

struct IndexData {
    std::vector<double> x;
    std::vector<double> n;
};

// ceil(extent / step) as a sample count that a 32-bit size_t can hold. A NaN,
// a count of -1 or less, or one of 2^32 or more is an InternalFailure naming
// `what`; a count in (-1, 0] (ceil gives -0.0) is no samples.
target_size sample_count(double extent, double step, const char* what);

// The number of samples of get_grid_data's grid, without building it; the
// same failures.
target_size grid_sample_count(const MultiLayer& stack);

// InternalFailure for an empty stack or a sample count a 32-bit size_t cannot
// hold. A grid of many samples lets `interruption` stop it.
GridData get_grid_data(const MultiLayer& stack, Interruption interruption = {});

// The index of each sample's layer, on the grid of get_grid_data.
IndexData index_profile(const MultiLayer& stack, Interruption interruption = {});

}  // namespace ondulo
