#pragma once

#include <vector>

#include "layer.hpp"

namespace ondulo {

// Refuses (RefusedInput) a stack, omega and beta that do not make a bound
// mode: fewer than two layers, omega not positive and finite, an index not
// positive and finite, an inner thickness negative or not finite, or beta
// not above both outer light lines. `subject` names what needs the mode in
// the first message ("a mode profile").
void check_bound_mode(const std::vector<Layer>& layers, double omega, double beta,
                      const char* subject);

}  // namespace ondulo
