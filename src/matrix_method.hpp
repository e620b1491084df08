#pragma once
// What the transfer-matrix and the scattering-matrix method share: the walk
// over a stack's interfaces that joins it into one section, and the pieces
// of an interface. A method is a struct with
//   Section                                        the type of one section,
//   static Section interface<tm>(n_left, n_right, k_left, k_right),
//   static Section propagation(kz, d)              through an inner layer,
//   static Section join(left, right)               left section, then right.
#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

#include "complex.hpp"
#include "enums.hpp"
#include "errors.hpp"
#include "layer.hpp"

namespace ondulo {

// InternalFailure naming `operation` for a stack of fewer than two layers.
inline void require_two_layers(std::size_t count, const char* operation) {
    if (count < 2) {
        throw InternalFailure(std::string(operation) + " needs at least two layers, got " +
                              std::to_string(count) +
                              ": a stack of fewer layers has no interface");
    }
}

// Calls `form` with the polarization as a compile-time flag, true for TM, so
// that the polarization's branch is taken once and not at every interface.
template <class Form>
decltype(auto) for_polarization(Polarization polarization, Form&& form) {
    return is_tm(polarization) ? form(std::true_type{}) : form(std::false_type{});
}

// The normal wave numbers of the two sides of an interface as its conditions
// weigh them: unchanged for TE; for TM each multiplied by the square of the
// other side's index.
struct WeightedWaveNumbers {
    Complex left;
    Complex right;
};

template <bool tm>
inline WeightedWaveNumbers weighted(double n_left, double n_right, Complex k_left,
                                    Complex k_right) {
    if constexpr (tm) {
        return WeightedWaveNumbers{(from_real(n_right) * from_real(n_right)) * k_left,
                                   (from_real(n_left) * from_real(n_left)) * k_right};
    } else {
        return WeightedWaveNumbers{k_left, k_right};
    }
}

// The method's interface for the polarization, from the normal wave numbers
// of both sides.
template <class Method>
inline auto interface_from_wave_numbers(Polarization polarization, double n_left, double n_right,
                                        Complex k_left, Complex k_right) {
    return for_polarization(polarization, [&](auto tm) {
        return Method::template interface<decltype(tm)::value>(n_left, n_right, k_left, k_right);
    });
}

// The same from the indices of both sides.
template <class Method>
inline auto interface_from_indices(Polarization polarization, double n_left, double n_right,
                                   double omega, double beta) {
    return interface_from_wave_numbers<Method>(polarization, n_left, n_right,
                                               normal_wave_number(n_left, omega, beta),
                                               normal_wave_number(n_right, omega, beta));
}

// Visits the interfaces of a stack of `count` >= 2 layers in order, with every
// normal wave number computed once: first(k0, k1) for the interface of layers
// 0 and 1, then next(j, kj, kj1) for the interface of layers j and j+1
// (j >= 1), where kj also serves the propagation through layer j.
template <class First, class Next>
inline void walk_interfaces(const Layer* layers, std::size_t count, double omega, double beta,
                            First&& first, Next&& next) {
    const Complex k_first = normal_wave_number(layers[0].n, omega, beta);
    Complex k_right = normal_wave_number(layers[1].n, omega, beta);
    first(k_first, k_right);
    for (std::size_t j = 1; j + 1 < count; ++j) {
        const Complex k_next = normal_wave_number(layers[j + 1].n, omega, beta);
        next(j, k_right, k_next);
        k_right = k_next;
    }
}

// The whole stack as one section: the interface of layers 0 and 1, then for
// every inner layer its propagation and the interface that follows it, each
// joined on the right of what came before.
template <class Method, bool tm>
typename Method::Section joined(const Layer* layers, std::size_t count, double omega,
                                double beta) {
    typename Method::Section whole{};
    walk_interfaces(
        layers, count, omega, beta,
        [&](Complex k_first, Complex k_second) {
            whole = Method::template interface<tm>(layers[0].n, layers[1].n, k_first, k_second);
        },
        [&](std::size_t j, Complex k_layer, Complex k_next) {
            whole = Method::join(
                Method::join(whole, Method::propagation(k_layer, layers[j].d)),
                Method::template interface<tm>(layers[j].n, layers[j + 1].n, k_layer, k_next));
        });
    return whole;
}

// The same for a whole stack; InternalFailure naming `operation` for fewer
// than two layers.
template <class Method>
typename Method::Section join_stack(const std::vector<Layer>& layers, Polarization polarization,
                                    double omega, double beta, const char* operation) {
    require_two_layers(layers.size(), operation);
    return for_polarization(polarization, [&](auto tm) {
        return joined<Method, decltype(tm)::value>(layers.data(), layers.size(), omega, beta);
    });
}

}  // namespace ondulo
