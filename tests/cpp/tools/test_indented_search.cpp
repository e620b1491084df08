// Regions indented round points of their boundary: the pieces tile the region
// with the squares added, without overlap, and no piece's edge passes
// through a square's centre; the search over a region on the real axis of a
// lossless guide passes round its bound mode when it is not asked for and
// refuses it when it is; and the plasmons' reach against the closed-form
// interface plasmon and the thin film's quasi-static limit.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "guided_modes.hpp"
#include "indented_search.hpp"
#include "plasmon_reach.hpp"

namespace {

using ondulo::Complex;
using ondulo::ComplexLayer;
using ondulo::Region;
using cplx = std::complex<double>;

const double omega_1550 = 2 * std::acos(-1.0) / 1.55;

bool inside(const Region& r, double x, double y) {
    return x > r.re_min && x < r.re_max && y > r.im_min && y < r.im_max;
}

bool on_edge(const Region& r, Complex z) {
    const bool within = z.re >= r.re_min && z.re <= r.re_max && z.im >= r.im_min && z.im <= r.im_max;
    return within && (z.re == r.re_min || z.re == r.re_max || z.im == r.im_min || z.im == r.im_max);
}

struct PieceCase {
    const char* name;
    Region region;
    std::vector<Complex> points;
    double half_side;
};

class IndentedPieces : public ::testing::TestWithParam<PieceCase> {};

TEST_P(IndentedPieces, TileTheRegionWithItsSquaresOnce) {
    const PieceCase& c = GetParam();
    const std::vector<Region> pieces = ondulo::indented_pieces(c.region, c.points, c.half_side);
    // A grid of points (none on a piece's edge) lies in exactly one piece
    // where it lies in the region or a square, in none elsewhere.
    const double h = c.half_side;
    const double x0 = c.region.re_min - 2 * h, x1 = c.region.re_max + 2 * h;
    const double y0 = c.region.im_min - 2 * h, y1 = c.region.im_max + 2 * h;
    for (int i = 0; i <= 400; ++i) {
        for (int j = 0; j <= 400; ++j) {
            const double x = x0 + (x1 - x0) * (i + 0.123) / 401.0;
            const double y = y0 + (y1 - y0) * (j + 0.377) / 401.0;
            bool wanted = inside(c.region, x, y);
            for (const Complex& p : c.points)
                wanted = wanted || (std::fabs(x - p.re) < h && std::fabs(y - p.im) < h);
            int count = 0;
            for (const Region& piece : pieces) count += inside(piece, x, y) ? 1 : 0;
            ASSERT_EQ(count, wanted ? 1 : 0) << c.name << " at " << x << " " << y;
        }
    }
    // Near the points, where the grid is coarse: points round each centre.
    for (const Complex& p : c.points) {
        for (double fx : {-0.9, -0.5, -0.1, 0.1, 0.5, 0.9}) {
            for (double fy : {-0.9, -0.5, -0.1, 0.1, 0.5, 0.9}) {
                int count = 0;
                for (const Region& piece : pieces) count += inside(piece, p.re + fx * h, p.im + fy * h) ? 1 : 0;
                EXPECT_EQ(count, 1) << c.name;
            }
        }
        for (const Region& piece : pieces) EXPECT_FALSE(on_edge(piece, p)) << c.name << ": a cut through a centre";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Regions, IndentedPieces,
    ::testing::Values(
        PieceCase{"one_point_on_the_lower_edge", {1.0, 1.7, 0.0, 0.11}, {{1.5, 0.0}}, 0.01},
        PieceCase{"a_corner", {1.5, 1.7, 0.0, 0.11}, {{1.5, 0.0}}, 0.01},
        PieceCase{"two_corners_and_an_edge", {1.0, 1.444, 0.0, 0.3}, {{1.0, 0.0}, {1.444, 0.0}, {1.2, 0.0}}, 0.02},
        PieceCase{"left_and_upper_edges", {0.4, 3.476, -0.1, 0.9}, {{0.4, 0.2}, {2.0, 0.9}}, 0.05}),
    [](const ::testing::TestParamInfo<PieceCase>& param_info) { return std::string(param_info.param.name); });

// Lossless SOI on glass: its TE bound mode lies on the real axis.
const std::vector<ComplexLayer> soi{{{1.444, 0}, 1}, {{3.476, 0}, 0.22}, {{1.0, 0}, 1}};

TEST(IndentedSearch, PassesRoundABoundModeOnTheAxisUnlessItIsAskedFor) {
    const Region region{1.5, 3.0, 0.0, 0.5};
    const double expected =
        ondulo::guided_modes({{1.444, 1}, {3.476, 0.22}, {1.0, 1}}, omega_1550, ondulo::Polarization::TE)
            .at(0)
            .neff;
    EXPECT_THROW(ondulo::indented_complex_modes(soi, omega_1550, ondulo::Polarization::TE, region, {}, {},
                                                ondulo::EdgeKinds{true, true}),
                 ondulo::ZeroOnBoundary);
    const ondulo::IndentedModes found = ondulo::indented_complex_modes(
        soi, omega_1550, ondulo::Polarization::TE, region, {}, {}, ondulo::EdgeKinds{false, true});
    ASSERT_EQ(found.points.size(), 1u);
    EXPECT_LE(std::fabs(found.points[0].re - expected), found.half_side);
    EXPECT_EQ(found.points[0].im, 0.0);
    EXPECT_DOUBLE_EQ(found.half_side, 1e-6 * 1.5);
    int guided = 0;
    for (const ondulo::ComplexRoot& root : found.modes.roots) {
        if (root.kind != ondulo::RootKind::guided) continue;
        ++guided;
        EXPECT_EQ(root.neff.re, expected);
        EXPECT_EQ(root.neff.im, 0.0);
    }
    EXPECT_EQ(guided, 1);
}

// The interface plasmon sqrt(e1 e2 / (e1 + e2)), and for a film of
// permittivity em and thickness d in ed, the largest plasmon plus
// sqrt(2) Re artanh(t) / (omega d), t = -2 em ed / (ed^2 + em^2).
TEST(PlasmonReach, IsTheInterfacePlasmonOrThatPlusTheThinFilmLimit) {
    const cplx silver(-2.5, 0.58);  // near the resonance with silica
    const cplx silica(2.17, 0.0);
    const cplx n_silver = std::sqrt(silver);
    const double interface = std::abs(std::sqrt(silver * silica / (silver + silica)));
    const std::vector<ComplexLayer> two{{{n_silver.real(), n_silver.imag()}, 1}, {{std::sqrt(2.17), 0}, 1}};
    const ondulo::PlasmonReach one = ondulo::plasmon_reach(two, omega_1550);
    EXPECT_TRUE(one.bounded && one.metal);
    EXPECT_NEAR(one.reach, interface, 1e-12 * interface);
    for (double d : {0.001, 0.01, 0.1}) {
        const std::vector<ComplexLayer> film{{{std::sqrt(2.17), 0}, 1},
                                             {{n_silver.real(), n_silver.imag()}, d},
                                             {{std::sqrt(2.17), 0}, 1}};
        const cplx t = -2.0 * silver * silica / (silica * silica + silver * silver);
        const double thin = std::sqrt(2.0) * std::atanh(t).real() / (omega_1550 * d);
        const ondulo::PlasmonReach reach = ondulo::plasmon_reach(film, omega_1550);
        EXPECT_TRUE(reach.bounded);
        EXPECT_NEAR(reach.reach, interface + thin, 1e-12 * (interface + thin)) << d;
        // Written in two halves, the same film.
        const std::vector<ComplexLayer> halves{film[0], {film[1].n, d / 2}, {film[1].n, d / 2}, film[2]};
        EXPECT_EQ(ondulo::plasmon_reach(halves, omega_1550).reach, reach.reach);
    }
    // No metal: max |n|; a lossless metal at the resonance: no bound.
    EXPECT_FALSE(ondulo::plasmon_reach(soi, omega_1550).metal);
    EXPECT_EQ(ondulo::plasmon_reach(soi, omega_1550).reach, 3.476);
    const std::vector<ComplexLayer> resonant{{{0.0, 1.5}, 1}, {{1.5, 0}, 1}};
    EXPECT_FALSE(ondulo::plasmon_reach(resonant, omega_1550).bounded);
}

}  // namespace
