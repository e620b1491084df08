#include "indented_search.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace ondulo {
namespace {

double size_of(const Region& r) { return std::max(r.re_max - r.re_min, r.im_max - r.im_min); }

// Whether z lies on the boundary of r, within `tolerance`.
bool on_boundary(const Region& r, Complex z, double tolerance) {
    const bool near = z.re >= r.re_min - tolerance && z.re <= r.re_max + tolerance &&
                      z.im >= r.im_min - tolerance && z.im <= r.im_max + tolerance;
    const bool edge = std::fabs(z.re - r.re_min) <= tolerance || std::fabs(z.re - r.re_max) <= tolerance ||
                      std::fabs(z.im - r.im_min) <= tolerance || std::fabs(z.im - r.im_max) <= tolerance;
    return near && edge;
}

// z moved onto the edges it lies within `tolerance` of.
Complex onto_boundary(const Region& r, Complex z, double tolerance) {
    const auto snap = [tolerance](double v, double lo, double hi) {
        if (std::fabs(v - lo) <= tolerance) return lo;
        if (std::fabs(v - hi) <= tolerance) return hi;
        return v;
    };
    return Complex{snap(z.re, r.re_min, r.re_max), snap(z.im, r.im_min, r.im_max)};
}

// Whether z lies in the closed square of half-side h centred on p.
bool in_square(Complex p, double h, Complex z) {
    return std::fabs(z.re - p.re) <= h && std::fabs(z.im - p.im) <= h;
}

bool strictly_inside(const Region& r, Complex z) {
    return z.re > r.re_min && z.re < r.re_max && z.im > r.im_min && z.im < r.im_max;
}

std::vector<double> sorted_unique(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

}  // namespace

double indentation_of(const Region& region) { return 1e-6 * size_of(region); }

std::vector<Region> indented_pieces(const Region& region, const std::vector<Complex>& points,
                                    double half_side) {
    // Each square is a piece of its own, so that no cut passes through the
    // point it is centred on; the rest of the region is cut along the
    // squares' sides.
    std::vector<double> xs{region.re_min, region.re_max};
    std::vector<double> ys{region.im_min, region.im_max};
    for (const Complex& p : points) {
        xs.push_back(p.re - half_side);
        xs.push_back(p.re + half_side);
        ys.push_back(p.im - half_side);
        ys.push_back(p.im + half_side);
    }
    xs = sorted_unique(xs);
    ys = sorted_unique(ys);
    const auto included = [&](double x, double y) {
        if (!strictly_inside(region, Complex{x, y})) return false;
        for (const Complex& p : points)
            if (in_square(p, half_side, Complex{x, y})) return false;
        return true;
    };
    // The cells of the grid, joined along each column into runs, and runs
    // of neighbouring columns with the same span into one rectangle.
    std::vector<Region> pieces;
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
        const double x = 0.5 * (xs[i] + xs[i + 1]);
        std::size_t j = 0;
        while (j + 1 < ys.size()) {
            if (!included(x, 0.5 * (ys[j] + ys[j + 1]))) {
                ++j;
                continue;
            }
            const std::size_t first = j;
            while (j + 1 < ys.size() && included(x, 0.5 * (ys[j] + ys[j + 1]))) ++j;
            const Region run{xs[i], xs[i + 1], ys[first], ys[j]};
            const auto joined = std::find_if(pieces.begin(), pieces.end(), [&](const Region& r) {
                return r.re_max == run.re_min && r.im_min == run.im_min && r.im_max == run.im_max;
            });
            if (joined != pieces.end())
                joined->re_max = run.re_max;
            else
                pieces.push_back(run);
        }
    }
    for (const Complex& p : points)
        pieces.push_back(Region{p.re - half_side, p.re + half_side, p.im - half_side, p.im + half_side});
    std::sort(pieces.begin(), pieces.end(), [](const Region& a, const Region& b) {
        return a.re_min < b.re_min || (a.re_min == b.re_min && a.im_min < b.im_min);
    });
    return pieces;
}

IndentedModes indented_complex_modes(const std::vector<ComplexLayer>& layers, double omega,
                                     Polarization polarization, const Region& region,
                                     Interruption interruption, ComplexSearchOptions options,
                                     EdgeKinds refused) {
    const ComplexDispersion d(layers, omega, polarization);
    const double tolerance = 1e-9 * size_of(region);
    IndentedModes out{};
    out.half_side = indentation_of(region);
    // The branch points on the boundary are known before any count.
    for (const Complex n : {d.first_index(), d.last_index()}) {
        const bool known = std::any_of(out.points.begin(), out.points.end(),
                                       [&](Complex p) { return p.re == n.re && p.im == n.im; });
        if (!known && on_boundary(region, n, tolerance)) out.points.push_back(onto_boundary(region, n, tolerance));
    }
    int smaller = 0;
    for (int attempt = 0; attempt < 64; ++attempt) {
        try {
            if (out.points.empty()) {
                out.modes = complex_modes(layers, omega, polarization, region, interruption, options);
                return out;
            }
            // Squares apart: none overlaps another.
            for (std::size_t i = 0; i < out.points.size(); ++i)
                for (std::size_t j = 0; j < i; ++j) {
                    const double apart = std::max(std::fabs(out.points[i].re - out.points[j].re),
                                                  std::fabs(out.points[i].im - out.points[j].im));
                    out.half_side = std::min(out.half_side, 0.4 * apart);
                }
            ComplexModes all{};
            all.region = region;
            for (const Region& piece : indented_pieces(region, out.points, out.half_side)) {
                const ComplexModes part = complex_modes(layers, omega, polarization, piece, interruption, options);
                all.roots.insert(all.roots.end(), part.roots.begin(), part.roots.end());
                all.zeros_in_region += part.zeros_in_region;
                all.improper_not_located += part.improper_not_located;
                all.count_evaluations += part.count_evaluations;
                all.evaluations += part.evaluations;
            }
            std::sort(all.roots.begin(), all.roots.end(), [](const ComplexRoot& a, const ComplexRoot& b) {
                return a.neff.re > b.neff.re || (a.neff.re == b.neff.re && a.neff.im < b.neff.im);
            });
            for (const ComplexRoot& root : all.roots) {
                const bool asked = (root.kind == RootKind::guided && refused.guided) ||
                                   (root.kind == RootKind::leaky && refused.leaky);
                if (asked && !strictly_inside(region, root.neff))
                    throw ZeroOnBoundary(std::string(root.kind == RootKind::guided ? "a guided" : "a leaky") +
                                         " mode lies on the boundary of the region, at neff = " +
                                         neff_text(root.neff) + "; move the region's edges");
            }
            out.modes = all;
            return out;
        } catch (const ZeroOnBoundary& stop) {
            if (!stop.located) throw;
            const bool by_square = std::any_of(out.points.begin(), out.points.end(), [&](Complex p) {
                return in_square(p, 1.5 * out.half_side, stop.near);
            });
            if (!by_square && on_boundary(region, stop.near, tolerance) && out.points.size() < 32) {
                out.points.push_back(onto_boundary(region, stop.near, tolerance));
                continue;
            }
            // A zero on a square's side or on a cut between the pieces:
            // other squares.
            if (smaller < 3 && !out.points.empty()) {
                out.half_side *= 0.3819660112501051;
                ++smaller;
                continue;
            }
            throw;
        }
    }
    throw ZeroOnBoundary("the region's boundary passes through too many roots; move its edges");
}

}  // namespace ondulo
