#pragma once
// Literal references for the matrix methods: the stack formulas written
// factor by factor, every normal wave number recomputed where it is used,
// and the stacks and values of beta on which the optimised forms must give
// the same bits.
#include <cmath>
#include <cstddef>
#include <vector>

#include "complex.hpp"
#include "layer.hpp"
#include "scattering_matrix.hpp"
#include "transfer_matrix.hpp"

namespace testing_support {

using ondulo::AmplitudePair;
using ondulo::Complex;
using ondulo::Layer;
using ondulo::Matrix2;
using ondulo::Polarization;
using ondulo::ScatteringMatrix;
using ondulo::SMatrix;
using ondulo::TransferMatrix;

inline Matrix2 literal_interface(Polarization p, double n_left, double n_right, double omega,
                                 double beta) {
    const Complex kl = ondulo::normal_wave_number(n_left, omega, beta);
    const Complex kr = ondulo::normal_wave_number(n_right, omega, beta);
    const Complex half = ondulo::from_real(0.5);
    if (p == Polarization::TE) {
        const Complex pp = (kl + kr) * half;
        const Complex q = (kr - kl) * half;
        return Matrix2{pp / kr, q / kr, q / kr, pp / kr};
    }
    const Complex a = (ondulo::from_real(n_right) * ondulo::from_real(n_right)) * kl;
    const Complex b = (ondulo::from_real(n_left) * ondulo::from_real(n_left)) * kr;
    const Complex pp = (a + b) * half;
    const Complex q = (a - b) * half;
    return Matrix2{pp / a, q / a, q / a, pp / a};
}

inline Matrix2 literal_t_matrix(const std::vector<Layer>& layers, Polarization p, double omega,
                                double beta) {
    Matrix2 t = TransferMatrix::matrix_interface(p, layers[0].n, layers[1].n, omega, beta);
    for (std::size_t j = 1; j + 1 < layers.size(); ++j) {
        t = (t * TransferMatrix::matrix_propagation(layers[j].n, layers[j].d, omega, beta)) *
            TransferMatrix::matrix_interface(p, layers[j].n, layers[j + 1].n, omega, beta);
    }
    return t;
}

inline Complex literal_phase(double n, double d, double omega, double beta) {
    const Complex kz = ondulo::normal_wave_number(n, omega, beta);
    return ondulo::cexp((Complex{0.0, 1.0} * kz) * ondulo::from_real(d));
}

inline SMatrix literal_s_matrix(const std::vector<Layer>& layers, Polarization p, double omega,
                                double beta) {
    SMatrix s = ScatteringMatrix::matrix_interface(p, layers[0].n, layers[1].n, omega, beta);
    for (std::size_t j = 1; j + 1 < layers.size(); ++j) {
        const Complex phi = literal_phase(layers[j].n, layers[j].d, omega, beta);
        s = ondulo::star_product(s, SMatrix{phi, {0.0, 0.0}, {0.0, 0.0}, phi});
        s = ondulo::star_product(
            s, ScatteringMatrix::matrix_interface(p, layers[j].n, layers[j + 1].n, omega, beta));
    }
    return s;
}

inline std::vector<AmplitudePair> literal_amplitudes(const std::vector<Layer>& layers,
                                                     Polarization p, double omega, double beta,
                                                     AmplitudePair first) {
    std::vector<AmplitudePair> out{first};
    AmplitudePair v =
        TransferMatrix::matrix_interface(p, layers[0].n, layers[1].n, omega, beta) * first;
    out.push_back(v);
    for (std::size_t j = 1; j + 1 < layers.size(); ++j) {
        const AmplitudePair w =
            TransferMatrix::matrix_propagation(layers[j].n, layers[j].d, omega, beta) * v;
        v = TransferMatrix::matrix_interface(p, layers[j].n, layers[j + 1].n, omega, beta) * w;
        out.push_back(v);
    }
    return out;
}

struct BitwiseCase {
    const char* stack_name;
    std::vector<Layer> layers;
    double omega;
    double beta;
    Polarization polarization;
};

// Every stack, at two values of omega, at propagating, evanescent and
// light-line values of beta, in both polarizations.
inline std::vector<BitwiseCase> bitwise_cases() {
    const struct {
        const char* name;
        std::vector<Layer> layers;
    } stacks[] = {
        {"two layers", {{1.0, 5.0}, {2.0, 7.0}}},
        {"silicon slab", {{1.444, 1.0}, {3.476, 0.6}, {1.0, 1.0}}},
        {"five layers", {{1.0, 2.0}, {1.7, 0.8}, {1.3, 0.4}, {2.1, 1.2}, {1.45, 3.0}}},
        {"equal neighbours and a zero-thickness layer",
         {{1.5, 1.0}, {1.5, 0.7}, {2.0, 0.0}, {1.8, 0.3}, {1.5, 1.0}}},
        {"thick evanescent inner layer", {{3.0, 1.0}, {1.0, 800.0}, {3.0, 1.0}}},
    };
    std::vector<BitwiseCase> cases;
    for (const auto& stack : stacks) {
        std::vector<double> betas{0.0, -1.2, 1.2, 1.6, 2.05, 4.0};
        for (const Layer& layer : stack.layers) betas.push_back(layer.n);
        for (const double omega : {1.0, 2.0 * std::acos(-1.0) / 1.55}) {
            for (const double beta_over_omega : betas) {
                for (const Polarization p : {Polarization::TE, Polarization::TM}) {
                    cases.push_back({stack.name, stack.layers, omega, beta_over_omega * omega, p});
                }
            }
        }
    }
    return cases;
}

}  // namespace testing_support
