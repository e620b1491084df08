// The field of a lit stack: the power flux across every sample of a lossless
// stack is the transmitted power, the standing wave in the first medium is
// the incident wave plus r times the reflected one, the components parallel
// to the layers are continuous, and an absorbing stack's flux only falls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "errors.hpp"
#include "helpers.hpp"
#include "illumination.hpp"
#include "reflectance.hpp"

namespace {

using ondulo::Complex;
using ondulo::ComplexLayer;
using ondulo::FieldData;
using ondulo::Polarization;
using testing_support::both_polarizations;
using testing_support::name;
using cplx = std::complex<double>;

const double pi = std::acos(-1.0);
const double omega = 2 * pi / 0.8;

cplx as_std(Complex z) { return {z.re, z.im}; }

// Time-averaged flux across the layers, 1/2 Re(E x H*)_x = 1/2 Re(Ey Hz* - Ez Hy*).
double flux(const FieldData& f, std::size_t i) {
    return 0.5 * std::real(as_std(f.Ey[i]) * std::conj(as_std(f.Hz[i])) -
                           as_std(f.Ez[i]) * std::conj(as_std(f.Hy[i])));
}

std::vector<ComplexLayer> mirror_with_defect(cplx spacer) {
    std::vector<ComplexLayer> layers{{Complex{1.0, 0.0}, 0.5}};
    for (int i = 0; i < 6; ++i) {
        layers.push_back({Complex{2.3, 0.0}, 0.8 / (4 * 2.3)});
        layers.push_back({Complex{1.45, 0.0}, 0.8 / (4 * 1.45)});
    }
    layers.push_back({Complex{spacer.real(), spacer.imag()}, 0.8 / (2 * 1.45)});
    layers.push_back({Complex{1.52, 0.0}, 0.5});
    return layers;
}

TEST(IlluminatedField, LosslessStackCarriesTheTransmittedPowerEverywhere) {
    const auto layers = mirror_with_defect(1.45);
    const double u = 0.4;
    const double incident_flux = 0.5 * std::sqrt(1 - u * u) / ondulo::Z0;  // |E| = 1 in n0 = 1
    for (Polarization p : both_polarizations) {
        ondulo::StackResponse response(layers, p);
        const ondulo::Response rt = response.at(omega, u);
        const FieldData f = ondulo::illuminated_field(layers, p, omega, u, 0.002);
        ASSERT_GT(f.x.size(), 1000u);
        for (std::size_t i = 0; i < f.x.size(); ++i)
            ASSERT_NEAR(flux(f, i) / incident_flux, rt.T, 1e-11) << name(p) << " x=" << f.x[i];
        // In the first medium: the incident wave plus r times the reflected one.
        const double q0 = std::sqrt(1 - u * u);
        for (std::size_t i = 0; f.x[i] < 0; i += 25) {
            const cplx incoming = std::exp(cplx(0, omega * q0 * f.x[i]));
            const cplx tangential = incoming + as_std(rt.r) * std::conj(incoming);
            const cplx got = p == Polarization::TE ? as_std(f.Ey[i]) : as_std(f.Hy[i]) * ondulo::Z0;
            EXPECT_NEAR(std::abs(got - tangential), 0.0, 1e-13) << name(p) << " x=" << f.x[i];
        }
    }
}

TEST(IlluminatedField, NearGrazingIncidenceTheWavesTakeTheAnglesNormalIndex) {
    // The flux through the last medium over the incident n0*cos(theta)/(2 Z0)
    // is the transmittance computed with the same normal index (inside the
    // mirror the flux, 1e-9 of the field's scale, is the small real part of
    // products of standing waves); the standing wave in front varies with it.
    const auto layers = mirror_with_defect(1.45);
    double far = 0.0;
    for (std::size_t j = 1; j + 1 < layers.size(); ++j) far += layers[j].d;
    for (double delta : {1e-6, 1e-9}) {
        const double theta = pi / 2 - delta;
        const double u = std::sin(theta);
        const double q0 = std::cos(theta);
        const double incident_flux = 0.5 * q0 / ondulo::Z0;
        for (Polarization p : both_polarizations) {
            const ondulo::Response rt = ondulo::StackResponse(layers, p).at(omega, u, q0);
            const FieldData f = ondulo::illuminated_field(layers, p, omega, u, q0, 0.002);
            ASSERT_GT(rt.T, 0.0);
            ASSERT_GT(f.x.back(), far + 0.4);
            for (std::size_t i = 0; i < f.x.size(); ++i) {
                if (f.x[i] <= far) continue;
                ASSERT_NEAR(flux(f, i) / incident_flux, rt.T, 1e-12 * rt.T) << name(p) << " x=" << f.x[i];
            }
            for (std::size_t i = 0; f.x[i] < 0; i += 25) {
                const cplx incoming = std::exp(cplx(0, omega * q0 * f.x[i]));
                const cplx tangential = incoming + as_std(rt.r) * std::conj(incoming);
                const cplx got = p == Polarization::TE ? as_std(f.Ey[i]) : as_std(f.Hy[i]) * ondulo::Z0;
                EXPECT_NEAR(std::abs(got - tangential), 0.0, 1e-13) << name(p) << " x=" << f.x[i];
            }
        }
    }
}

TEST(IlluminatedField, ComponentsAlongTheLayersAreContinuous) {
    const auto layers = mirror_with_defect(cplx(1.45, 0.02));
    for (Polarization p : both_polarizations) {
        // A fine grid, so that neighbouring samples straddle each interface closely.
        const FieldData f = ondulo::illuminated_field(layers, p, omega, 0.3, 1e-5);
        ASSERT_GT(f.x.size(), 100000u);
        double edge = 0.0;
        for (std::size_t j = 1; j + 1 < layers.size(); ++j) {
            edge += layers[j].d;
            std::size_t i = 0;
            while (f.x[i] < edge) ++i;
            // Across the interface a component changes no more than between
            // neighbouring samples on either side; Ex, normal to the layers,
            // jumps by the ratio of the permittivities.
            auto step = [&](const std::vector<Complex>& c, std::size_t k) {
                return std::abs(as_std(c[k]) - as_std(c[k - 1]));
            };
            for (const std::vector<Complex>* component : {&f.Ey, &f.Hz, &f.Ez, &f.Hy}) {
                const double nearby = std::max(step(*component, i - 1), step(*component, i + 1));
                EXPECT_LE(step(*component, i), 3 * nearby) << name(p) << " interface " << j;
            }
            if (p == Polarization::TM) {
                EXPECT_GT(step(f.Ex, i), 10 * std::max(step(f.Ex, i - 1), step(f.Ex, i + 1)));
            }
        }
        // Absorption in the spacer: the flux never rises along x.
        for (std::size_t i = 1; i < f.x.size(); ++i) ASSERT_LE(flux(f, i), flux(f, i - 1) * (1 + 1e-12));
    }
}

TEST(IlluminatedField, LayerAtItsCriticalAngleCarriesALinearField) {
    // The third layer's index is the tangential index: its normal wave
    // number is 0 and its field is linear in x, between x = 0.2 and 0.7.
    const double u = 1.3;
    auto stack = [](double critical) {
        return std::vector<ComplexLayer>{{Complex{1.8, 0.0}, 0.3}, {Complex{2.0, 0.0}, 0.2},
                                         {Complex{critical, 0.0}, 0.5}, {Complex{1.6, 0.0}, 0.25},
                                         {Complex{1.45, 0.0}, 0.3}};
    };
    const auto layers = stack(u);
    const double incident_flux = 0.5 * std::sqrt(1.8 * 1.8 - u * u) / ondulo::Z0;
    for (Polarization p : both_polarizations) {
        SCOPED_TRACE(name(p));
        const double T = ondulo::StackResponse(layers, p).at(omega, u).T;
        const FieldData f = ondulo::illuminated_field(layers, p, omega, u, 1e-4);
        const FieldData above = ondulo::illuminated_field(stack(u + 1e-7), p, omega, u, 1e-4);
        const FieldData below = ondulo::illuminated_field(stack(u - 1e-7), p, omega, u, 1e-4);
        // The component along y, and the one along z that is its slope.
        const std::vector<Complex>& along = p == Polarization::TE ? f.Ey : f.Hy;
        const std::vector<Complex>& slope = p == Polarization::TE ? f.Hz : f.Ez;
        std::vector<std::size_t> inside;
        double size = 0.0;
        for (std::size_t i = 0; i < f.x.size(); ++i) {
            for (const std::vector<Complex> FieldData::*c :
                 {&FieldData::Ex, &FieldData::Ey, &FieldData::Ez, &FieldData::Hx, &FieldData::Hy, &FieldData::Hz}) {
                const cplx value = as_std((f.*c)[i]);
                ASSERT_TRUE(std::isfinite(value.real()) && std::isfinite(value.imag())) << f.x[i];
                size = std::max(size, std::abs(value));
                // The limit of the fields either side of the critical index.
                const cplx mean = 0.5 * (as_std((above.*c)[i]) + as_std((below.*c)[i]));
                ASSERT_NEAR(std::abs(value - mean), 0.0, 1e-8 * size) << f.x[i];
            }
            ASSERT_NEAR(flux(f, i) / incident_flux, T, 1e-11) << f.x[i];
            if (f.x[i] >= 0.2 && f.x[i] < 0.7) inside.push_back(i);
        }
        ASSERT_GT(inside.size(), 4000u);
        const std::size_t first = inside.front(), last = inside.back();
        for (std::size_t i : inside) {
            const double t = (f.x[i] - f.x[first]) / (f.x[last] - f.x[first]);
            const cplx line = (1 - t) * as_std(along[first]) + t * as_std(along[last]);
            EXPECT_NEAR(std::abs(as_std(along[i]) - line), 0.0, 1e-12 * size) << f.x[i];
            EXPECT_NEAR(std::abs(as_std(slope[i]) - as_std(slope[first])), 0.0, 1e-13 * size) << f.x[i];
        }
        // Across its interfaces the components along the layers change no
        // more than between neighbouring samples.
        for (std::size_t i : {first, last + 1}) {
            for (const std::vector<Complex>* component : {&along, &slope}) {
                const auto step = [&](std::size_t k) {
                    return std::abs(as_std((*component)[k]) - as_std((*component)[k - 1]));
                };
                EXPECT_LE(step(i), 3 * std::max(step(i - 1), step(i + 1)) + 1e-13 * size) << f.x[i];
            }
        }
    }
}

TEST(IlluminatedField, RefusesAnUnusableGrid) {
    const auto layers = mirror_with_defect(1.45);
    EXPECT_THROW(ondulo::illuminated_field(layers, Polarization::TE, omega, 0.0, 0.0), ondulo::RefusedInput);
    auto open = layers;
    open.back().d = INFINITY;
    EXPECT_THROW(ondulo::illuminated_field(open, Polarization::TE, omega, 0.0, 0.01), ondulo::RefusedInput);
}

}  // namespace
