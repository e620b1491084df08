#include "bound_mode_inputs.hpp"

#include <cmath>
#include <string>

#include "errors.hpp"
#include "message_number.hpp"

namespace ondulo {

void check_bound_mode(const std::vector<Layer>& layers, double omega, double beta,
                      const char* subject) {
    if (layers.size() < 2)
        throw RefusedInput(std::string(subject) + " needs at least two layers, got " +
                           std::to_string(layers.size()));
    if (!(std::isfinite(omega) && omega > 0.0))
        throw RefusedInput("omega must be positive and finite, not " + message_number(omega));
    for (std::size_t j = 0; j < layers.size(); ++j) {
        if (!(std::isfinite(layers[j].n) && layers[j].n > 0.0))
            throw RefusedInput("the index of layer " + std::to_string(j) +
                               " must be positive and finite, not " + message_number(layers[j].n));
        const bool inner = j > 0 && j + 1 < layers.size();
        if (inner && !(std::isfinite(layers[j].d) && layers[j].d >= 0.0))
            throw RefusedInput("the thickness of layer " + std::to_string(j) +
                               " must be finite and not negative, not " +
                               message_number(layers[j].d));
    }
    if (!(std::isfinite(beta) && beta > omega * layers.front().n && beta > omega * layers.back().n))
        throw RefusedInput("beta = " + message_number(beta) +
                           " is not above both outer light lines: the field would not decay into "
                           "both outer media");
}

}  // namespace ondulo
