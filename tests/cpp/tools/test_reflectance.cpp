// Reflection and transmission against closed forms: Fresnel's formulas for
// one interface (Brewster's angle, total internal reflection), Airy's formula
// for one film, the quarter-wave stack in both orders, energy conservation,
// the reciprocity of T, the surface-plasmon dip of the Kretschmann
// arrangement, and stacks too thick or too many-layered for transfer products.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <vector>

#include "errors.hpp"
#include "helpers.hpp"
#include "reflectance.hpp"

namespace {

using ondulo::Complex;
using ondulo::ComplexLayer;
using ondulo::Polarization;
using ondulo::Response;
using ondulo::StackResponse;
using testing_support::both_polarizations;
using testing_support::name;
using cplx = std::complex<double>;

const double pi = std::acos(-1.0);
const double omega_633 = 2.0 * pi / 0.633;

ComplexLayer layer(double n, double d) { return ComplexLayer{Complex{n, 0.0}, d}; }
ComplexLayer layer(cplx n, double d) { return ComplexLayer{Complex{n.real(), n.imag()}, d}; }

Response respond(const std::vector<ComplexLayer>& layers, Polarization p, double omega, double u) {
    StackResponse response(layers, p);
    return response.at(omega, u);
}

cplx as_std(Complex z) { return {z.re, z.im}; }

// ---- one interface ------------------------------------------------------------

// Fresnel's amplitude coefficients with the refraction angle from Snell's law,
// r_p as Born and Wolf write it.
struct Fresnel {
    cplx r;
    double R;
    double T;
};

Fresnel fresnel(double n1, double n2, double theta, Polarization p) {
    const double c1 = std::cos(theta);
    const cplx c2 = std::sqrt(cplx(1.0 - std::pow(n1 / n2 * std::sin(theta), 2), 0.0));
    cplx r;
    cplx t;
    if (p == Polarization::TE) {
        r = (n1 * c1 - n2 * c2) / (n1 * c1 + n2 * c2);
        t = 2.0 * n1 * c1 / (n1 * c1 + n2 * c2);
        return {r, std::norm(r), std::real(n2 * c2) / (n1 * c1) * std::norm(t)};
    }
    r = (n2 * c1 - n1 * c2) / (n2 * c1 + n1 * c2);
    const cplx t_electric = 2.0 * n1 * c1 / (n2 * c1 + n1 * c2);
    return {r, std::norm(r), std::real(n2 * std::conj(c2)) / (n1 * c1) * std::norm(t_electric)};
}

TEST(Reflectance, OneInterfaceFollowsFresnel) {
    const double pairs[][2] = {{1.0, 1.5}, {1.5, 1.0}, {1.0, 3.476}, {3.476, 1.444}};
    for (const auto& pair : pairs) {
        for (Polarization p : both_polarizations) {
            for (double degrees : {0.0, 10.0, 30.0, 41.0, 60.0, 85.0}) {
                const double theta = degrees * pi / 180.0;
                const double u = pair[0] * std::sin(theta);
                const Response got = respond({layer(pair[0], 1), layer(pair[1], 1)}, p, omega_633, u);
                const Fresnel expected = fresnel(pair[0], pair[1], theta, p);
                SCOPED_TRACE(testing::Message() << name(p) << " " << pair[0] << " -> " << pair[1]
                                                << " at " << degrees << " deg");
                EXPECT_NEAR(std::abs(as_std(got.r) - expected.r), 0.0, 1e-14);
                EXPECT_NEAR(got.R, expected.R, 1e-14);
                EXPECT_NEAR(got.T, expected.T, 1e-14);
                EXPECT_NEAR(got.R + got.T, 1.0, 1e-14);
            }
        }
    }
}

TEST(Reflectance, NormalIncidenceGivesOppositeAmplitudesForSAndP) {
    const Response s = respond({layer(1.0, 1), layer(1.5, 1)}, Polarization::TE, omega_633, 0.0);
    const Response p = respond({layer(1.0, 1), layer(1.5, 1)}, Polarization::TM, omega_633, 0.0);
    EXPECT_NEAR(s.r.re, -0.2, 1e-16);
    EXPECT_NEAR(p.r.re, 0.2, 1e-16);
    EXPECT_NEAR(s.R, p.R, 1e-17);
}

TEST(Reflectance, BrewsterAngleReflectsNoPWave) {
    for (const auto& pair : {std::pair{1.0, 1.5}, std::pair{1.5, 1.0}, std::pair{1.0, 3.476}}) {
        const double brewster = std::atan(pair.second / pair.first);
        const double u = pair.first * std::sin(brewster);
        const std::vector<ComplexLayer> interface{layer(pair.first, 1), layer(pair.second, 1)};
        EXPECT_LT(respond(interface, Polarization::TM, omega_633, u).R, 1e-30) << pair.first;
        EXPECT_GT(respond(interface, Polarization::TE, omega_633, u).R, 0.01) << pair.first;
        // Either side of the angle, the p wave is reflected again.
        EXPECT_GT(respond(interface, Polarization::TM, omega_633, u * 0.98).R, 1e-6);
        EXPECT_GT(respond(interface, Polarization::TM, omega_633, std::min(u * 1.02, pair.first)).R,
                  1e-6);
    }
}

TEST(Reflectance, BeyondTheCriticalAngleAllIsReflected) {
    for (Polarization p : both_polarizations) {
        for (double u : {1.0, 1.2, 1.4, 1.5}) {
            const Response got = respond({layer(1.5, 1), layer(1.0, 1)}, p, omega_633, u);
            EXPECT_NEAR(got.R, 1.0, 1e-15) << name(p) << " u=" << u;
            EXPECT_EQ(got.T, 0.0);
        }
    }
    // An absorbing last medium takes power even beyond the critical angle.
    const Response lossy =
        respond({layer(1.5, 1), layer(cplx(1.0, 0.1), 1)}, Polarization::TE, omega_633, 1.2);
    EXPECT_LT(lossy.R, 1.0);
    EXPECT_GT(lossy.T, 0.0);
}

// ---- one film: Airy's formula -------------------------------------------------

TEST(Reflectance, LosslessFilmFollowsAiry) {
    const double n0 = 1.0, n1 = 2.1, n2 = 1.52, d = 0.37;
    for (Polarization p : both_polarizations) {
        for (double degrees : {0.0, 25.0, 50.0, 70.0}) {
            for (double wavelength : {0.4, 0.633, 1.55}) {
                const double omega = 2 * pi / wavelength;
                const double theta0 = degrees * pi / 180;
                const double u = n0 * std::sin(theta0);
                const double c0 = std::cos(theta0);
                const double c1 = std::sqrt(1 - (u / n1) * (u / n1));
                const double c2 = std::sqrt(1 - (u / n2) * (u / n2));
                // Interface coefficients, real below the critical angles.
                auto r = [&](double na, double ca, double nb, double cb) {
                    return p == Polarization::TE ? (na * ca - nb * cb) / (na * ca + nb * cb)
                                                 : (nb * ca - na * cb) / (nb * ca + na * cb);
                };
                const double r01 = r(n0, c0, n1, c1), r12 = r(n1, c1, n2, c2);
                const double delta = omega * n1 * d * c1;
                const double c = std::cos(2 * delta);
                const double denominator = 1 + r01 * r01 * r12 * r12 + 2 * r01 * r12 * c;
                const double R = (r01 * r01 + r12 * r12 + 2 * r01 * r12 * c) / denominator;
                const double T = (1 - r01 * r01) * (1 - r12 * r12) / denominator;
                const Response got = respond({layer(n0, 1), layer(n1, d), layer(n2, 1)}, p, omega, u);
                EXPECT_NEAR(got.R, R, 1e-14) << name(p) << " " << degrees << " " << wavelength;
                EXPECT_NEAR(got.T, T, 1e-14) << name(p) << " " << degrees << " " << wavelength;
            }
        }
    }
}

TEST(Reflectance, FilmOfZeroThicknessIsNoFilm) {
    for (Polarization p : both_polarizations) {
        const Response film = respond({layer(1.0, 1), layer(cplx(0.2, 3.4), 0.0), layer(1.5, 1)}, p,
                                      omega_633, 0.6);
        const Response bare = respond({layer(1.0, 1), layer(1.5, 1)}, p, omega_633, 0.6);
        EXPECT_NEAR(film.R, bare.R, 1e-15);
        EXPECT_NEAR(film.T, bare.T, 1e-15);
    }
}

// ---- quarter-wave stacks --------------------------------------------------------

std::vector<ComplexLayer> quarter_wave_stack(double n0, double first, double second, int pairs,
                                             double ns, double wavelength) {
    std::vector<ComplexLayer> layers{layer(n0, 1)};
    for (int i = 0; i < pairs; ++i) {
        layers.push_back(layer(first, wavelength / (4 * first)));
        layers.push_back(layer(second, wavelength / (4 * second)));
    }
    layers.push_back(layer(ns, 1));
    return layers;
}

TEST(Reflectance, QuarterWaveStackAtItsDesignWavelength) {
    const double n0 = 1.0, nh = 2.35, nl = 1.46, ns = 1.52, wavelength = 0.8;
    for (int pairs : {1, 2, 5, 10, 20}) {
        for (bool high_first : {true, false}) {
            const double first = high_first ? nh : nl, second = high_first ? nl : nh;
            // n0 | (HL)^N | ns: q = (nH/nL)^2N ns/n0; n0 | (LH)^N | ns: q = (nL/nH)^2N ns/n0.
            const double q = std::pow(first / second, 2 * pairs) * ns / n0;
            const double expected = std::pow((1 - q) / (1 + q), 2);
            for (Polarization p : both_polarizations) {
                const Response got = respond(quarter_wave_stack(n0, first, second, pairs, ns, wavelength),
                                             p, 2 * pi / wavelength, 0.0);
                EXPECT_NEAR(got.R, expected, 1e-12)
                    << pairs << (high_first ? " HL" : " LH") << " " << name(p);
                EXPECT_NEAR(got.R + got.T, 1.0, 1e-12);
            }
        }
    }
}

// ---- energy and reciprocity -----------------------------------------------------

// A small deterministic generator, so that the stacks are the same every run.
struct Numbers {
    unsigned long long state;
    double next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    }
};

std::vector<ComplexLayer> random_stack(Numbers& numbers, int inner, double loss) {
    std::vector<ComplexLayer> layers{layer(1.0 + numbers.next(), 1)};
    for (int i = 0; i < inner; ++i)
        layers.push_back(layer(cplx(1.0 + 3 * numbers.next(), loss * numbers.next()), 2 * numbers.next()));
    layers.push_back(layer(1.0 + 2 * numbers.next(), 1));
    return layers;
}

TEST(Reflectance, LosslessStacksConserveEnergy) {
    Numbers numbers{7};
    for (int trial = 0; trial < 200; ++trial) {
        const auto layers = random_stack(numbers, 1 + trial % 30, 0.0);
        const double u = layers[0].n.re * numbers.next();
        const double omega = 2 * pi / (0.3 + 2 * numbers.next());
        for (Polarization p : both_polarizations) {
            const Response got = respond(layers, p, omega, u);
            EXPECT_NEAR(got.R + got.T, 1.0, 1e-12) << trial << " " << name(p);
        }
    }
}

TEST(Reflectance, AbsorbingStacksAbsorbAndTransmitTheSameBothWays) {
    Numbers numbers{11};
    for (int trial = 0; trial < 200; ++trial) {
        auto layers = random_stack(numbers, 1 + trial % 20, 0.5);
        const double u = std::min(layers.front().n.re, layers.back().n.re) * numbers.next();
        const double omega = 2 * pi / (0.3 + 2 * numbers.next());
        for (Polarization p : both_polarizations) {
            const Response forward = respond(layers, p, omega, u);
            std::vector<ComplexLayer> reversed(layers.rbegin(), layers.rend());
            const Response backward = respond(reversed, p, omega, u);
            const double absorbed = 1 - forward.R - forward.T;
            EXPECT_GE(absorbed, -1e-14) << trial;
            EXPECT_LE(absorbed, 1.0);
            EXPECT_GE(forward.R, 0.0);
            EXPECT_GE(forward.T, 0.0);
            // Reciprocity: the same transmittance from either side, though
            // reflectance and absorptance differ.
            EXPECT_NEAR(forward.T, backward.T, 1e-12 * std::max(1.0, forward.T)) << trial << name(p);
        }
    }
}

TEST(Reflectance, PointsSolvedSideBySideGiveEachPointsOwnValues) {
    Numbers numbers{17};
    for (int trial = 0; trial < 20; ++trial) {
        const auto layers = random_stack(numbers, 1 + trial, trial % 2 ? 0.3 : 0.0);
        for (Polarization p : both_polarizations) {
            StackResponse response(layers, p);
            double omega[StackResponse::block];
            double u[StackResponse::block];
            for (std::size_t s = 0; s < StackResponse::block; ++s) {
                omega[s] = 2 * pi / (0.3 + 2 * numbers.next());
                u[s] = layers[0].n.re * numbers.next();
            }
            for (std::size_t count = 1; count <= StackResponse::block; ++count) {
                Response together[StackResponse::block];
                response.at_block(omega, u, count, together);
                for (std::size_t s = 0; s < count; ++s) {
                    const Response alone = response.at(omega[s], u[s]);
                    EXPECT_EQ(std::memcmp(&alone, &together[s], sizeof(Response)), 0) << trial << " " << s;
                }
            }
        }
    }
}

// ---- the surface plasmon in the Kretschmann arrangement -----------------------

TEST(Reflectance, KretschmannDipSitsAtThePlasmonIndex) {
    // Gold at 633 nm, eps = -11.6 + 1.2i, 50 nm on a glass prism, air behind.
    const cplx metal = std::sqrt(cplx(-11.6, 1.2));
    const double prism = 1.515, air = 1.0;
    const std::vector<ComplexLayer> layers{layer(prism, 1), layer(metal, 0.05), layer(air, 1)};
    // The plasmon of the metal-air interface: n_sp = sqrt(eps_m eps_d / (eps_m + eps_d)).
    const cplx eps = metal * metal;
    const cplx plasmon = std::sqrt(eps * air * air / (eps + air * air));
    double best_u = 0, best_R = 2;
    StackResponse p(layers, Polarization::TM);
    for (int i = 0; i <= 20000; ++i) {
        const double u = 1.0 + 0.2 * i / 20000;
        const double R = p.at(omega_633, u).R;
        if (R < best_R) best_R = R, best_u = u;
    }
    // The film's coupling to the prism moves the dip from Re(n_sp), but by
    // less than the plasmon's own width Im(n_sp) (0.7 of it at 50 nm): about
    // 43.8 degrees against 43.65 from n_sp, on a resonance 0.5 degrees wide.
    EXPECT_NEAR(best_u, plasmon.real(), plasmon.imag());
    EXPECT_GT(best_u, plasmon.real());
    EXPECT_LT(best_R, 0.1);
    // The s wave has no plasmon: it stays mostly reflected there.
    EXPECT_GT(respond(layers, Polarization::TE, omega_633, best_u).R, 0.8);
    // Away from the dip, total internal reflection from the metal-backed prism.
    EXPECT_GT(p.at(omega_633, plasmon.real() + 20 * plasmon.imag()).R, 0.8);
}

// ---- thick and many layers --------------------------------------------------------

TEST(Reflectance, ThousandsOfLayersAndThousandsOfWavelengthsStayFinite) {
    const double wavelength = 0.8, omega = 2 * pi / wavelength;
    for (Polarization p : both_polarizations) {
        // 5000 pairs: q = (2.35/1.46)^10000 overflows a double, R is 1 to rounding.
        const Response mirror =
            respond(quarter_wave_stack(1.0, 2.35, 1.46, 5000, 1.52, wavelength), p, omega, 0.3);
        EXPECT_NEAR(mirror.R, 1.0, 1e-12);
        EXPECT_GE(mirror.T, 0.0);
        EXPECT_LT(mirror.T, 1e-300);
        // A lossless layer 10^6 wavelengths thick, and 4000 random layers.
        const Response thick =
            respond({layer(1.0, 1), layer(1.7, 1e6 * wavelength), layer(1.5, 1)}, p, omega, 0.5);
        EXPECT_NEAR(thick.R + thick.T, 1.0, 1e-12);
        Numbers numbers{3};
        const Response many = respond(random_stack(numbers, 4000, 0.0), p, omega, 0.4);
        EXPECT_NEAR(many.R + many.T, 1.0, 1e-10);
        // An absorbing layer 10^4 wavelengths thick lets nothing through and
        // reflects as the interface with a half-space of it does.
        const cplx absorber(2.0, 0.05);
        const Response slab = respond({layer(1.0, 1), layer(absorber, 1e4 * wavelength), layer(1.0, 1)},
                                      p, omega, 0.5);
        const Response half_space = respond({layer(1.0, 1), layer(absorber, 1)}, p, omega, 0.5);
        EXPECT_EQ(slab.T, 0.0);
        EXPECT_NEAR(slab.R, half_space.R, 1e-15);
        // Evanescent through a barrier 10^4 wavelengths thick: nothing tunnels.
        const Response barrier =
            respond({layer(1.5, 1), layer(1.0, 1e4 * wavelength), layer(1.5, 1)}, p, omega, 1.2);
        EXPECT_NEAR(barrier.R, 1.0, 1e-15);
        EXPECT_EQ(barrier.T, 0.0);
    }
}

// ---- refused inputs ---------------------------------------------------------------

TEST(Reflectance, RefusesStacksAndPointsItCannotTreat) {
    const std::vector<std::vector<ComplexLayer>> stacks{
        {layer(1.0, 1)},
        {layer(1.0, 1), layer(cplx(1.5, -0.1), 1), layer(1.0, 1)},
        {layer(cplx(1.0, 0.1), 1), layer(1.5, 1)},
        {layer(1.0, 1), layer(-1.5, 1), layer(1.0, 1)},
        {layer(1.0, 1), layer(0.0, 1), layer(1.0, 1)},
        {layer(1.0, 1), layer(1.5, -1), layer(1.0, 1)},
        {layer(1.0, 1), layer(std::numeric_limits<double>::infinity(), 1), layer(1.0, 1)},
    };
    for (const auto& stack : stacks)
        EXPECT_THROW(StackResponse(stack, Polarization::TE), ondulo::RefusedInput) << stack.size();
    StackResponse response({layer(1.5, 1), layer(1.0, 1)}, Polarization::TE);
    for (const auto& [omega, u] : {std::pair{0.0, 0.0}, std::pair{-1.0, 0.0},
                                   std::pair{1.0, 1.6}, std::pair{1.0, std::nan("")}})
        EXPECT_THROW(response.at(omega, u), ondulo::RefusedInput) << omega << " " << u;
    // Grazing incidence: all reflected, no power in or out.
    const Response grazing = response.at(1.0, 1.5);
    EXPECT_EQ(grazing.R, 1.0);
    EXPECT_EQ(grazing.T, 0.0);
}

}  // namespace
