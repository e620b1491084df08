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
    struct Case {
        std::vector<ComplexLayer> with;
        std::vector<ComplexLayer> without;
        double u;
    };
    const Case cases[] = {
        {{layer(1.0, 1), layer(cplx(0.2, 3.4), 0.0), layer(1.5, 1)}, {layer(1.0, 1), layer(1.5, 1)}, 0.6},
        {{layer(1.0, 1), layer(2.0, 0.1), layer(1.4, 0.0), layer(1.6, 0.2), layer(1.5, 1)},
         {layer(1.0, 1), layer(2.0, 0.1), layer(1.6, 0.2), layer(1.5, 1)}, 0.0},
        // The empty layer at its own critical angle, and next to one that is.
        {{layer(1.5, 1), layer(1.2, 0.0), layer(1.0, 1)}, {layer(1.5, 1), layer(1.0, 1)}, 1.2},
        {{layer(1.8, 1), layer(1.3, 0.4), layer(2.0, 0.0), layer(1.3, 0.2), layer(1.52, 1)},
         {layer(1.8, 1), layer(1.3, 0.4), layer(1.3, 0.2), layer(1.52, 1)}, 1.3},
        // Grazing: between equal media nothing is reflected, before another
        // last medium everything.
        {{layer(1.5, 1), layer(2.0, 0.0), layer(1.5, 1)}, {layer(1.5, 1), layer(1.5, 1)}, 1.5},
        {{layer(1.5, 1), layer(2.0, 0.0), layer(cplx(1.2, 0.1), 1)}, {layer(1.5, 1), layer(cplx(1.2, 0.1), 1)},
         1.5},
    };
    for (const Case& c : cases) {
        for (Polarization p : both_polarizations) {
            SCOPED_TRACE(testing::Message() << name(p) << " " << c.with.size() << " layers, u=" << c.u);
            const Response film = respond(c.with, p, omega_633, c.u);
            const Response bare = respond(c.without, p, omega_633, c.u);
            EXPECT_NEAR(std::abs(as_std(film.r) - as_std(bare.r)), 0.0, 1e-15);
            EXPECT_NEAR(std::abs(as_std(film.t) - as_std(bare.t)), 0.0, 1e-15);
            EXPECT_NEAR(film.R, bare.R, 1e-15);
            EXPECT_NEAR(film.T, bare.T, 1e-15);
        }
    }
    EXPECT_EQ(respond(cases[4].with, Polarization::TE, omega_633, 1.5).T, 1.0);
    EXPECT_NEAR(respond(cases[5].with, Polarization::TM, omega_633, 1.5).R, 1.0, 1e-15);
}

// ---- a layer at its critical angle ------------------------------------------------

// r and t from the product of the layers' characteristic matrices, each
// [[cos(wqd), -i sin(wqd)/Y], [-i Y sin(wqd), cos(wqd)]] with Y = q (s) or
// q/n^2 (p); at q = 0 its limit [[1, -i w d W], [0, 1]], W = 1 (s) or n^2 (p).
std::pair<cplx, cplx> matrix_product(const std::vector<ComplexLayer>& layers, Polarization p,
                                     double omega, double u) {
    auto permittivity = [&](std::size_t j) {
        const cplx n = as_std(layers[j].n);
        return n * n;
    };
    auto admittance = [&](std::size_t j) {
        cplx q = std::sqrt(permittivity(j) - u * u);
        if (q.imag() < 0) q = -q;
        return p == Polarization::TE ? q : q / permittivity(j);
    };
    cplx m[2][2] = {{1, 0}, {0, 1}};
    const cplx i(0, 1);
    for (std::size_t j = 1; j + 1 < layers.size(); ++j) {
        const cplx eps = permittivity(j);
        const double d = layers[j].d;
        cplx layer_matrix[2][2];
        if (eps - u * u == cplx(0)) {
            const cplx w = p == Polarization::TE ? cplx(1) : eps;
            layer_matrix[0][0] = 1, layer_matrix[0][1] = -i * omega * d * w;
            layer_matrix[1][0] = 0, layer_matrix[1][1] = 1;
        } else {
            const cplx y = admittance(j);
            const cplx q = p == Polarization::TE ? y : y * eps;
            const cplx c = std::cos(omega * q * d), s = std::sin(omega * q * d);
            layer_matrix[0][0] = c, layer_matrix[0][1] = -i * s / y;
            layer_matrix[1][0] = -i * y * s, layer_matrix[1][1] = c;
        }
        cplx product[2][2];
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b) product[a][b] = m[a][0] * layer_matrix[0][b] + m[a][1] * layer_matrix[1][b];
        std::copy(&product[0][0], &product[0][0] + 4, &m[0][0]);
    }
    const cplx y0 = admittance(0), y_last = admittance(layers.size() - 1);
    const cplx b = m[0][0] + m[0][1] * y_last, c = m[1][0] + m[1][1] * y_last;
    return {(y0 * b - c) / (y0 * b + c), 2.0 * y0 / (y0 * b + c)};
}

struct CriticalCase {
    std::vector<ComplexLayer> layers;
    double u;  // the index of the layers at their critical angle
};

const CriticalCase critical_cases[] = {
    {{layer(1.5, 1), layer(1.2, 0.3), layer(1.0, 1)}, 1.2},
    {{layer(1.8, 1), layer(2.0, 0.2), layer(1.3, 0.5), layer(1.6, 0.25), layer(1.45, 1)}, 1.3},
    // Two of them in a row, right after the first medium.
    {{layer(1.8, 1), layer(1.3, 0.4), layer(1.3, 0.1), layer(2.2, 0.3), layer(1.52, 1)}, 1.3},
    // Behind a metal film, before the last medium.
    {{layer(1.7, 1), layer(cplx(0.2, 3.4), 0.03), layer(1.45, 0.6), layer(1.52, 1)}, 1.45},
    // Before a last medium of the same index, itself at its critical angle.
    {{layer(1.6, 1), layer(2.0, 0.3), layer(1.4, 0.5), layer(1.4, 1)}, 1.4},
    // A thick one: omega*d is 50.
    {{layer(2.0, 1), layer(1.5, 0.3), layer(1.7, 50 / omega_633), layer(1.9, 0.2), layer(1.0, 1)}, 1.7},
};

bool lossless(const std::vector<ComplexLayer>& layers) {
    return std::all_of(layers.begin(), layers.end(), [](const ComplexLayer& l) { return l.n.im == 0; });
}

// The same stack with the layers of index `n` changed to `changed`.
std::vector<ComplexLayer> with_index(std::vector<ComplexLayer> layers, double n, double changed) {
    for (std::size_t j = 1; j + 1 < layers.size(); ++j)
        if (layers[j].n.re == n && layers[j].n.im == 0) layers[j].n.re = changed;
    return layers;
}

TEST(Reflectance, LayerAtItsCriticalAngleFollowsTheLimitOfItsMatrix) {
    for (const CriticalCase& c : critical_cases) {
        for (Polarization p : both_polarizations) {
            SCOPED_TRACE(testing::Message() << name(p) << " " << c.layers.size() << " layers, u=" << c.u);
            const Response got = respond(c.layers, p, omega_633, c.u);
            const auto [r, t] = matrix_product(c.layers, p, omega_633, c.u);
            EXPECT_NEAR(std::abs(as_std(got.r) - r), 0.0, 1e-12);
            EXPECT_NEAR(std::abs(as_std(got.t) - t), 0.0, 1e-12 * std::max(1.0, std::abs(t)));
            if (lossless(c.layers)) {
                EXPECT_NEAR(got.R + got.T, 1.0, 1e-13);
            } else {
                EXPECT_GT(1 - got.R - got.T, 0.0);
            }
            // A normal wave number tiny but not 0 (the index one step up,
            // q about 3e-8), and the index changed by 1e-7 either way: the
            // results run on smoothly, their change first order in the index.
            const Response tiny =
                respond(with_index(c.layers, c.u, std::nextafter(c.u, 2 * c.u)), p, omega_633, c.u);
            EXPECT_NEAR(std::abs(as_std(tiny.r) - as_std(got.r)), 0.0, 1e-12);
            EXPECT_NEAR(tiny.T, got.T, 1e-12);
            const Response above = respond(with_index(c.layers, c.u, c.u + 1e-7), p, omega_633, c.u);
            const Response below = respond(with_index(c.layers, c.u, c.u - 1e-7), p, omega_633, c.u);
            EXPECT_NEAR(std::abs(as_std(above.r) - as_std(got.r)), 0.0, 1e-4);
            EXPECT_NEAR(std::abs(as_std(below.r) - as_std(got.r)), 0.0, 1e-4);
            EXPECT_NEAR(std::abs(0.5 * (as_std(above.r) + as_std(below.r)) - as_std(got.r)), 0.0, 1e-9);
            EXPECT_NEAR(0.5 * (above.T + below.T), got.T, 1e-9);
        }
    }
}

TEST(Reflectance, PointsWithALayerAtItsCriticalAngleSolvedSideBySide) {
    const CriticalCase& c = critical_cases[1];
    constexpr std::size_t points = 4;
    for (Polarization p : both_polarizations) {
        StackResponse response(c.layers, p);
        const double omega[points] = {omega_633, omega_633, 9.0, 9.0};
        const double u[points] = {c.u, 0.7, c.u, 1.0};
        Response together[points];
        response.at_block(omega, u, points, together);
        for (std::size_t s = 0; s < points; ++s) {
            const Response alone = response.at(omega[s], u[s]);
            EXPECT_TRUE(std::isfinite(alone.R)) << s;
            EXPECT_EQ(std::memcmp(&alone, &together[s], sizeof(Response)), 0) << s;
        }
    }
}

TEST(Reflectance, AtGrazingIncidenceAnyLayerBeforeAnEqualLastMediumReflectsAll) {
    // The first and last media have q = 0; a layer of another index, however
    // thin, takes the wave's admittance from 0, and all of it is reflected.
    for (double n : {1.0, 2.0, 1.2}) {
        for (double d : {0.3, 1e-6, 1e-20, 1e-300}) {
            for (Polarization p : both_polarizations) {
                const Response got = respond({layer(1.5, 1), layer(n, d), layer(1.5, 1)}, p, omega_633, 1.5);
                EXPECT_NEAR(got.R, 1.0, 1e-15) << name(p) << " n=" << n << " d=" << d;
                EXPECT_EQ(got.T, 0.0) << name(p) << " n=" << n << " d=" << d;
            }
        }
    }
    // A layer of the same index leaves one medium throughout.
    const Response uniform = respond({layer(1.5, 1), layer(1.5, 0.3), layer(1.5, 1)}, Polarization::TM,
                                     omega_633, 1.5);
    EXPECT_EQ(uniform.R, 0.0);
    EXPECT_EQ(uniform.T, 1.0);
}

// ---- the first medium's normal index from the angle -----------------------------

TEST(Reflectance, NearGrazingIncidenceTheAnglesCosineKeepsTheDigits) {
    // Fresnel's formulas with cos(theta) itself: T is proportional to it and
    // keeps its relative precision up to grazing incidence, as the response
    // does when it is given n0*cos(theta). From sqrt(n0^2 - u^2) it would be
    // off by 1e-16/cos^2(theta) relative, and 0 from about 1e-8 on.
    for (const auto& [n1, n2] : {std::pair{1.0, 1.5}, std::pair{1.5, 3.476}, std::pair{1.5, 1.0}}) {
        for (double delta : {1e-5, 1e-7, 1e-9}) {
            const double theta = pi / 2 - delta;
            for (Polarization p : both_polarizations) {
                const Fresnel expected = fresnel(n1, n2, theta, p);
                StackResponse response({layer(n1, 1), layer(n2, 1)}, p);
                const Response got = response.at(omega_633, n1 * std::sin(theta), n1 * std::cos(theta));
                EXPECT_NEAR(got.R, expected.R, 1e-15 * expected.R) << name(p) << " " << n1 << " " << delta;
                if (n1 * std::sin(theta) > n2) {
                    // Total reflection: no power crosses, only rounding in
                    // the reference's complex square root (0 with musl's).
                    EXPECT_LE(got.T, 1e-15) << name(p) << " " << n1 << " " << delta;
                } else {
                    EXPECT_NEAR(got.T, expected.T, 1e-14 * expected.T) << name(p) << " " << n1 << " " << delta;
                }
                EXPECT_NEAR(std::abs(as_std(got.r) - expected.r), 0.0, 1e-15) << name(p) << " " << delta;
            }
        }
    }
}

TEST(Reflectance, GivenNormalIndicesArePointsOfTheirOwnSideBySide) {
    // A layer of the first medium's index takes its normal index; the third
    // point has the inner layer of index 1.3 at its critical angle, solved
    // alone.
    const std::vector<ComplexLayer> layers{layer(1.5, 1), layer(1.5, 0.2), layer(1.3, 0.4),
                                           layer(cplx(0.2, 3.4), 0.03), layer(1.5, 1)};
    constexpr std::size_t points = 4;
    const double omega[points] = {omega_633, 9.0, omega_633, 12.0};
    const double theta[points] = {pi / 2 - 1e-9, 0.3, std::asin(1.3 / 1.5), -1.2};
    double u[points];
    double normal[points];
    for (std::size_t s = 0; s < points; ++s) {
        u[s] = 1.5 * std::sin(theta[s]);
        normal[s] = 1.5 * std::cos(theta[s]);
    }
    u[2] = 1.3;
    for (Polarization p : both_polarizations) {
        StackResponse response(layers, p);
        Response together[points];
        response.at_block(omega, u, points, together, normal);
        for (std::size_t s = 0; s < points; ++s) {
            const Response alone = response.at(omega[s], u[s], normal[s]);
            EXPECT_TRUE(std::isfinite(alone.R) && alone.T > 0.0) << name(p) << " " << s;
            EXPECT_EQ(std::memcmp(&alone, &together[s], sizeof(Response)), 0) << name(p) << " " << s;
        }
        // 1e-9 from grazing the cosine is 1e-9, where sqrt(n0^2 - u^2) is 0.
        EXPECT_EQ(response.at(omega[0], u[0]).T, 0.0) << name(p);
    }
}

TEST(Reflectance, RefusesANormalIndexOfNoPropagatingWave) {
    StackResponse response({layer(1.5, 1), layer(2.0, 0.1), layer(1.0, 1)}, Polarization::TM);
    for (double normal : {-1e-300, 1.5000000000000002, std::nan(""), std::numeric_limits<double>::infinity()}) {
        EXPECT_THROW(response.at(1.0, 0.5, normal), ondulo::RefusedInput) << normal;
        EXPECT_THROW(response.waves(1.0, 0.5, normal), ondulo::RefusedInput) << normal;
    }
    EXPECT_NO_THROW(response.at(1.0, 1.5, 0.0));
    EXPECT_NO_THROW(response.at(1.0, 0.0, 1.5));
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

// Blocks of points against the same points one at a time, bit for bit: the
// stacks of every path of the recursion, over many blocks (a sweep of
// wavelengths and angles, its count not a multiple of the block), with and
// without the first medium's normal index given.
struct BlockCase {
    const char* what;
    std::vector<ComplexLayer> layers;
    std::vector<double> u;  // the tangential indices of the angles swept
};

std::vector<BlockCase> block_cases() {
    std::vector<ComplexLayer> mirror{layer(1.0, 1)};
    for (int i = 0; i < 19; ++i) {
        mirror.push_back(layer(2.35, 0.2 / 2.35));
        mirror.push_back(layer(1.46, 0.2 / 1.46));
    }
    mirror.push_back(layer(1.52, 1));
    const cplx gold = std::sqrt(cplx(-11.6, 1.2));
    return {
        {"quarter-wave mirror", mirror, {0.0, 0.3, 0.5, 0.7, 0.9, 0.98, 1.0}},
        {"Kretschmann", {layer(1.515, 1), layer(gold, 0.05), layer(1.0, 1)}, {0.9, 1.0, 1.02, 1.04, 1.06, 1.3, 1.515}},
        {"absorbing and amplifying films",
         {layer(1.45, 1), layer(cplx(2.0, 0.4), 0.3), layer(cplx(1.7, -0.01), 0.5), layer(cplx(3.5, 0.02), 1)},
         {0.0, 0.4, 0.8, 1.2, 1.4, 1.45}},
        // The sweep crosses 1.3, the critical angle of the inner 1.3 layers
        // (and of the last medium), and ends at grazing incidence.
        {"layers at their own critical angle",
         {layer(1.8, 1), layer(1.3, 0.4), layer(1.3, 0.1), layer(2.2, 0.3), layer(1.3, 1)},
         {0.0, 1.2, 1.3, 1.3000001, 1.5, 1.8}},
        {"layers of thickness 0 and of the first medium",
         {layer(1.6, 1), layer(1.6, 0.2), layer(2.0, 0.0), layer(1.2, 0.7), layer(1.6, 1)},
         {0.0, 0.8, 1.2, 1.5, 1.6}},
        {"one interface", {layer(1.0, 1), layer(cplx(0.15, 3.6), 1)}, {0.0, 0.5, 1.0}},
    };
}

TEST(Reflectance, SweepsInBlocksGiveEachPointAlone) {
    const std::size_t wavelengths = 23;
    std::size_t standing_points = 0;
    for (const BlockCase& c : block_cases()) {
        std::vector<double> omega;
        std::vector<double> u;
        for (double index : c.u) {
            for (std::size_t w = 0; w < wavelengths; ++w) {
                omega.push_back(2 * pi / (0.4 + 0.05 * static_cast<double>(w)));
                u.push_back(index);
            }
        }
        // The given normal index of the first medium: that of the same
        // tangential index, and 0 at grazing incidence.
        std::vector<double> normal;
        const double n0 = c.layers[0].n.re;
        for (double value : u) normal.push_back(value == n0 ? 0.0 : std::sqrt((n0 - value) * (n0 + value)));
        const std::size_t count = omega.size();
        for (Polarization p : both_polarizations) {
            for (bool given : {false, true}) {
                StackResponse response(c.layers, p);
                std::vector<Response> together(count);
                for (std::size_t first = 0; first < count; first += StackResponse::block) {
                    const std::size_t size = std::min(StackResponse::block, count - first);
                    response.at_block(omega.data() + first, u.data() + first, size, together.data() + first,
                                      given ? normal.data() + first : nullptr);
                }
                for (std::size_t i = 0; i < count; ++i) {
                    const Response alone =
                        given ? response.at(omega[i], u[i], normal[i]) : response.at(omega[i], u[i]);
                    EXPECT_EQ(std::memcmp(&alone, &together[i], sizeof(Response)), 0)
                        << c.what << " " << name(p) << (given ? " normal index given" : "") << " omega "
                        << omega[i] << " u " << u[i] << ": R " << alone.R << " against " << together[i].R;
                    if (!given && p == Polarization::TE && u[i] == 1.3 && c.layers[1].n.re == 1.3)
                        ++standing_points;
                }
            }
        }
    }
    // The sweep did reach the layers' critical angle.
    EXPECT_EQ(standing_points, wavelengths);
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
        {layer(1.0, 1), layer(1.5, 1), layer(cplx(1.5, -0.1), 1)},  // gain in the last medium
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
