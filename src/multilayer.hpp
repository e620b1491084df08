#pragma once
// The stack, and the three stages that compute on it: the sampling grid and
// index profile, the effective-index search, the field profiles.
#include <vector>

#include "enums.hpp"
#include "field.hpp"
#include "grid.hpp"
#include "layer.hpp"
#include "search.hpp"

namespace ondulo {

struct MultiLayer {
    double plot_step = 0.001;
    std::vector<Layer> layers;
    BackEnd backend = BackEnd::Transfer;
    int level_limit = 10;
};

}  // namespace ondulo
