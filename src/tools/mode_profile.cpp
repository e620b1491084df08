#include "mode_profile.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "bound_mode_inputs.hpp"
#include "errors.hpp"
#include "message_number.hpp"
#include "field.hpp"

namespace ondulo {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double pi = 3.14159265358979323846;

void refuse(const std::string& message) { throw RefusedInput(message); }

// The work of one layer in one pass over the stack, in the units of
// Interruption: an interface matrix or a layer's integrals, some complex
// exponentials (100 to 500 ns).
constexpr std::uint64_t layer_cost = 16;

// Counts a layer's work when there is an interruption to count it for.
void count_layer(Interruption* interruption) {
    if (interruption != nullptr) interruption->advance(layer_cost);
}

// Ex, Ey, Ez, Hx, Hy, Hz of every layer from the principal component's
// amplitudes (Ey for TE, Ez for TM), the magnetic ones divided by Z0:
// TE: Hx = -(beta/omega)*Ey, Hz = (1/(i*omega)) dEy/dx;
// TM: Ex = (i*beta/kz^2) dEz/dx, Hy = (i*omega*n^2/kz^2) dEz/dx.
void derive_components(ProfileLayer& layer, AmplitudePair principal, bool tm, double omega,
                       double beta) {
    const AmplitudePair none{complex_zero, complex_zero};
    layer.amplitudes.fill(none);
    const Complex w = from_real(omega);
    const Complex b_plus = from_real(beta);
    const Complex b_minus = from_real(-beta);
    const Complex impedance = from_real(Z0);
    const Complex a = principal.a;
    const Complex b = principal.b;
    const Complex kz = layer.kz;
    if (tm) {
        const Complex n2 = from_real(layer.n) * from_real(layer.n);
        layer.amplitudes[Ez] = principal;
        layer.amplitudes[Ex] = AmplitudePair{(b_minus * a) / kz, (b_plus * b) / kz};
        layer.amplitudes[Hy] = AmplitudePair{((from_real(-omega) * n2) * a) / kz / impedance,
                                             ((w * n2) * b) / kz / impedance};
    } else {
        layer.amplitudes[Ey] = principal;
        layer.amplitudes[Hx] = AmplitudePair{(b_minus * a) / w / impedance, (b_minus * b) / w / impedance};
        layer.amplitudes[Hz] = AmplitudePair{(kz * a) / w / impedance, (-kz * b) / w / impedance};
    }
}

// (e^z - 1)/z, 1 at z = 0, accurate for small |z|:
// e^z - 1 = expm1(x)*cos(y) - 2*sin(y/2)^2 + i*e^x*sin(y).
Complex exp_minus_one_over(Complex z) {
    if (is_zero(z)) return from_real(1.0);
    // Below 2^-200 the division would square z into the subnormals and lose
    // it (a layer of 1e-170 thickness carried no finite power); there
    // (e^z - 1)/z = 1 + z/2 + z^2/6 + ... is 1 + z/2 to far below an ulp.
    if (std::fabs(z.re) < 0x1p-200 && std::fabs(z.im) < 0x1p-200)
        return Complex{1.0 + z.re * 0.5, z.im * 0.5};
    const double half_sine = std::sin(z.im * 0.5);
    const Complex numerator{std::expm1(z.re) * std::cos(z.im) - 2.0 * half_sine * half_sine,
                            std::exp(z.re) * std::sin(z.im)};
    return numerator / z;
}

inline bool is_finite(Complex z) { return std::isfinite(z.re) && std::isfinite(z.im); }

// The field of one component in one layer at xi, from the layer's
// exponentials; a term without amplitude adds nothing, even where its
// exponential has overflowed.
inline Complex wave(AmplitudePair pair, ExponentialPair e) {
    Complex value = complex_zero;
    if (!is_zero(pair.a)) value = value + pair.a * e.forward;
    if (!is_zero(pair.b)) value = value + pair.b * e.backward;
    return value;
}

// The exponentials e^{+i*kz*(x - r)} and e^{-i*kz*(x - r')} of a layer at x,
// one pair evaluation where both share a reference; one that no amplitude of
// the layer uses is left at 0.
inline ExponentialPair layer_exponentials(const ProfileLayer& layer, double x, bool forward,
                                          bool backward) {
    const Complex kz = layer.kz;
    const Complex f = kz * Complex{0.0, x - layer.reference};
    const Complex g = kz * Complex{0.0, -(x - layer.back_reference)};
    if (forward && backward && layer.reference == layer.back_reference) return cexp_pair(f, g);
    return ExponentialPair{forward ? cexp(f) : complex_zero, backward ? cexp(g) : complex_zero};
}

// Which of the two terms any component of the layer uses.
struct TermsUsed {
    bool forward = false;
    bool backward = false;
};

TermsUsed terms_used(const ProfileLayer& layer) {
    TermsUsed used;
    for (const AmplitudePair& pair : layer.amplitudes) {
        used.forward = used.forward || !is_zero(pair.a);
        used.backward = used.backward || !is_zero(pair.b);
    }
    return used;
}

// The six components of layer j at position x.
std::array<Complex, component_count> components_at(const ProfileLayer& layer, double x) {
    const TermsUsed used = terms_used(layer);
    const ExponentialPair e = layer_exponentials(layer, x, used.forward, used.backward);
    std::array<Complex, component_count> values{};
    for (unsigned c = 0; c < component_count; ++c) values[c] = wave(layer.amplitudes[c], e);
    return values;
}

double squared_modulus(Complex z) { return z.re * z.re + z.im * z.im; }

constexpr double ln2 = 0.69314718055994530942;

// A layer's principal amplitudes, forward term referenced at its left
// interface and backward term at its right one (both at the interface for
// the outer media), times e^{exponent}: the field carried from one outer
// medium may grow by far more than a double holds.
struct ScaledPair {
    AmplitudePair pair;
    double exponent;
};

double largest_part(AmplitudePair p) {
    return std::max(std::max(std::fabs(p.a.re), std::fabs(p.a.im)),
                    std::max(std::fabs(p.b.re), std::fabs(p.b.im)));
}

// The pair brought to a largest part in [1/2, 1) by a power of two (exact,
// part by part, from the subnormals too).
ScaledPair normalised(AmplitudePair pair, double exponent) {
    const double largest = largest_part(pair);
    if (!(largest > 0.0) || !std::isfinite(largest)) return ScaledPair{pair, exponent};
    int power = 0;
    std::frexp(largest, &power);
    const auto scaled = [power](Complex z) { return Complex{std::ldexp(z.re, -power), std::ldexp(z.im, -power)}; };
    return ScaledPair{AmplitudePair{scaled(pair.a), scaled(pair.b)}, exponent + power * ln2};
}

// log of |a| + |b|, with the exponent; -inf for a zero pair.
double log_size(const ScaledPair& p) {
    const double size = std::hypot(p.pair.a.re, p.pair.a.im) + std::hypot(p.pair.b.re, p.pair.b.im);
    return size > 0.0 ? std::log(size) + p.exponent : -infinity;
}

// e^{i*kz*d} as its modulus e^{-Im(kz) d} (at most 1) and its phase.
struct Crossing {
    double decay;  // e^{-Im(kz) d}
    double rise;   // Im(kz) d, its logarithm negated
    Complex phase; // e^{i Re(kz) d}
};

Crossing crossing(Complex kz, double d) {
    const double rise = kz.im * d;
    return Crossing{std::exp(-rise), rise, cexp(Complex{0.0, kz.re * d})};
}

// Whether a layer references its two terms apart: an inner layer in which
// the field is evanescent or damped.
bool split_references(Complex kz, bool inner) { return inner && kz.im > 0.0; }

// The principal amplitudes of every layer carried from each outer medium,
// with the conventions of ScaledPair: `from_first` from the pair (0, 1) of
// the first medium, `from_last` from the pair (1, 0) of the last. Across
// an interface the core's interface matrix carries the pair at the
// interface; across a layer only moduli of at most 1 multiply, and the
// term that grows is rescaled through the exponent, so that neither carry
// loses the term that decays in its direction to an underflow nor
// overflows on the one that grows.
struct CarriedFields {
    std::vector<ScaledPair> from_first;
    std::vector<ScaledPair> from_last;
};

CarriedFields carry_from_both_media(const std::vector<Layer>& layers, const std::vector<Complex>& kz,
                                    const std::vector<double>& thickness, Polarization polarization,
                                    Interruption* interruption) {
    const std::size_t count = layers.size();
    CarriedFields carried{std::vector<ScaledPair>(count), std::vector<ScaledPair>(count)};
    const auto crossing_of = [&](std::size_t j) {
        return crossing(kz[j], thickness[j]);
    };
    const auto inner = [&](std::size_t j) { return j > 0 && j + 1 < count; };
    // From the first medium: the pair at the right interface of layer j,
    // referenced there, crosses into layer j + 1.
    carried.from_first[0] = ScaledPair{AmplitudePair{complex_zero, from_real(1.0)}, 0.0};
    for (std::size_t j = 0; j + 1 < count; ++j) {
        const ScaledPair& here = carried.from_first[j];
        AmplitudePair edge = here.pair;
        if (inner(j)) {
            const Crossing c = crossing_of(j);
            if (split_references(kz[j], true)) {
                edge.a = edge.a * c.phase * from_real(c.decay);
            } else {
                edge.a = edge.a * c.phase;
                edge.b = edge.b * conj(c.phase);
            }
        }
        const Matrix2 m = TransferMatrix::matrix_interface_kz(polarization, layers[j].n,
                                                              layers[j + 1].n, kz[j], kz[j + 1]);
        AmplitudePair next = m * edge;
        double exponent = here.exponent;
        if (inner(j + 1) && split_references(kz[j + 1], true)) {
            // the backward term, now referenced at the left interface, moves
            // to the right one: times e^{-i kz d}, of modulus e^{rise}
            const Crossing c = crossing_of(j + 1);
            next.a = next.a * from_real(c.decay);
            next.b = next.b * conj(c.phase);
            exponent += c.rise;
        }
        carried.from_first[j + 1] = normalised(next, exponent);
        count_layer(interruption);
    }
    // From the last medium: the pair at the left interface of layer j,
    // referenced there, crosses into layer j - 1 by the inverse interface
    // matrix, which is the interface matrix with its sides exchanged.
    carried.from_last[count - 1] = ScaledPair{AmplitudePair{from_real(1.0), complex_zero}, 0.0};
    for (std::size_t j = count - 1; j > 0; --j) {
        const ScaledPair& here = carried.from_last[j];
        AmplitudePair edge = here.pair;
        if (inner(j)) {
            const Crossing c = crossing_of(j);
            if (split_references(kz[j], true)) edge.b = edge.b * c.phase * from_real(c.decay);
            // with one reference, the pair is at the left interface already
        }
        const Matrix2 m = TransferMatrix::matrix_interface_kz(polarization, layers[j].n,
                                                              layers[j - 1].n, kz[j], kz[j - 1]);
        AmplitudePair next = m * edge;  // at the right interface of layer j - 1
        double exponent = here.exponent;
        if (inner(j - 1)) {
            const Crossing c = crossing_of(j - 1);
            if (split_references(kz[j - 1], true)) {
                // the forward term moves to the left interface: times
                // e^{-i kz d}, of modulus e^{rise}
                next.a = next.a * conj(c.phase);
                next.b = next.b * from_real(c.decay);
                exponent += c.rise;
            } else {
                // both terms to the left interface
                next.a = next.a * conj(c.phase);
                next.b = next.b * c.phase;
            }
        }
        carried.from_last[j - 1] = normalised(next, exponent);
        count_layer(interruption);
    }
    return carried;
}

// The pair of layer j (conventions of ScaledPair) at its left interface,
// referenced there; the outer first medium's at x = 0.
ScaledPair at_left_interface(const ScaledPair& p, Complex kz, double d, bool inner) {
    if (!inner || !split_references(kz, inner)) return p;
    const Crossing c = crossing(kz, d);
    return ScaledPair{AmplitudePair{p.pair.a, p.pair.b * c.phase * from_real(c.decay)}, p.exponent};
}

}  // namespace

ModeProfile mode_profile(const std::vector<Layer>& layers, double omega,
                         Polarization polarization, double beta, Interruption* interruption) {
    check_bound_mode(layers, omega, beta, "a mode profile");
    const bool tm = is_tm(polarization);
    const std::size_t count = layers.size();
    std::vector<Complex> kz(count);
    std::vector<double> thickness(count, 0.0);
    for (std::size_t j = 0; j < count; ++j) {
        kz[j] = normal_wave_number(layers[j].n, omega, beta);
        if (j > 0 && j + 1 < count) thickness[j] = layers[j].d;
        count_layer(interruption);
    }
    // Carried from one medium, the field picks up, in every layer where it
    // decays in the direction of the carry, the rounding of the term that
    // grows there, magnified by the damping; past the layer that rounding
    // can be all that is left. So the field is carried from both outer
    // media, and the two are joined on the interface where the product of
    // their sizes is largest: the field is largest there, each carry is
    // still accurate up to it, and a carry that has gone wrong past a
    // damping layer is larger than the field by the damping, which the
    // other carry's size there does not make up.
    const CarriedFields carried = carry_from_both_media(layers, kz, thickness, polarization, interruption);
    const auto inner = [&](std::size_t j) { return j > 0 && j + 1 < count; };
    std::size_t join = count - 1;
    double best = -infinity;
    for (std::size_t k = 1; k < count; ++k) {
        const double size =
            log_size(at_left_interface(carried.from_first[k], kz[k], thickness[k], inner(k))) +
            log_size(at_left_interface(carried.from_last[k], kz[k], thickness[k], inner(k)));
        if (std::isfinite(size) && size > best) {
            best = size;
            join = k;
        }
        count_layer(interruption);
    }
    // The field carried from the last medium, times scale * e^{shift}, is
    // the one carried from the first on the joining interface.
    const ScaledPair left = at_left_interface(carried.from_first[join], kz[join], thickness[join], inner(join));
    const ScaledPair right = at_left_interface(carried.from_last[join], kz[join], thickness[join], inner(join));
    const Complex projection = conj(right.pair.a) * left.pair.a + conj(right.pair.b) * left.pair.b;
    const double weight = squared_modulus(right.pair.a) + squared_modulus(right.pair.b);
    const Complex scale = projection / from_real(weight);
    const double shift = left.exponent - right.exponent;
    std::vector<ScaledPair> joined(count);
    double largest = -infinity;
    for (std::size_t j = 0; j < count; ++j) {
        if (j < join) {
            joined[j] = carried.from_first[j];
        } else {
            const ScaledPair& p = carried.from_last[j];
            joined[j] = normalised(AmplitudePair{scale * p.pair.a, scale * p.pair.b}, p.exponent + shift);
        }
        if (largest_part(joined[j].pair) > 0.0) largest = std::max(largest, joined[j].exponent);
        count_layer(interruption);
    }
    if (!std::isfinite(largest)) largest = 0.0;

    ModeProfile profile{polarization, omega, beta, {}, complex_zero};
    profile.layers.resize(count);
    double edge = 0.0;
    for (std::size_t j = 0; j < count; ++j) {
        ProfileLayer& layer = profile.layers[j];
        const bool first = j == 0;
        const bool last = j + 1 == count;
        layer.start = first ? -infinity : edge;
        if (inner(j)) edge = edge + layers[j].d;
        layer.end = last ? infinity : edge;
        layer.reference = first ? 0.0 : layer.start;
        layer.back_reference = split_references(kz[j], inner(j)) ? layer.end : layer.reference;
        layer.n = layers[j].n;
        layer.kz = kz[j];
        // every layer in units of the largest exponent: nothing overflows,
        // and only what lies far below the field's peak underflows
        const Complex factor = from_real(std::exp(joined[j].exponent - largest));
        AmplitudePair principal{joined[j].pair.a * factor, joined[j].pair.b * factor};
        // Only the term that decays away from the stack remains in either
        // outer medium.
        if (first) principal.a = complex_zero;
        if (last) principal.b = complex_zero;
        derive_components(layer, principal, tm, omega, beta);
        count_layer(interruption);
    }
    Complex power = complex_zero;
    for (std::size_t j = 0; j < count; ++j) {
        power = power + layer_power(profile, j);
        count_layer(interruption);
    }
    if (!(is_finite(power) && power.re > 0.0))
        refuse("the mode of beta = " + message_number(beta) + " carries no finite positive power");
    profile.raw_power = power;
    const Complex norm = csqrt(power);
    for (ProfileLayer& layer : profile.layers) {
        for (AmplitudePair& pair : layer.amplitudes) pair = AmplitudePair{pair.a / norm, pair.b / norm};
    }
    return profile;
}

std::size_t layer_at(const ModeProfile& profile, double x) {
    const auto& layers = profile.layers;
    // The last layer whose start is at or before x; the first starts at -inf.
    const auto after = std::upper_bound(layers.begin() + 1, layers.end(), x,
                                        [](double value, const ProfileLayer& layer) {
                                            return value < layer.start;
                                        });
    return static_cast<std::size_t>(after - layers.begin()) - 1;
}

namespace {

// The work of one position in the units of Interruption: one pair of complex
// exponentials and three components (50 to 100 ns).
constexpr std::uint64_t position_cost = 4;

}  // namespace

void evaluate_fields(const ModeProfile& profile, const double* x, std::size_t count,
                     Complex* out, Interruption* interruption) {
    const bool tm = is_tm(profile.polarization);
    // The three components that the polarization has; the others are zero.
    const std::array<Component, 3> nonzero =
        tm ? std::array<Component, 3>{Ex, Ez, Hy} : std::array<Component, 3>{Ey, Hx, Hz};
    const std::array<Component, 3> zero =
        tm ? std::array<Component, 3>{Ey, Hx, Hz} : std::array<Component, 3>{Ex, Ez, Hy};
    std::vector<TermsUsed> used(profile.layers.size());
    for (std::size_t j = 0; j < used.size(); ++j) used[j] = terms_used(profile.layers[j]);
    std::size_t j = 0;
    for (std::size_t s = 0; s < count; ++s) {
        const double position = x[s];
        // Sorted positions keep their layer; others are looked up.
        const ProfileLayer* layer = &profile.layers[j];
        if (!(position >= layer->start && position < layer->end)) {
            j = layer_at(profile, position);
            layer = &profile.layers[j];
        }
        const ExponentialPair e =
            layer_exponentials(*layer, position, used[j].forward, used[j].backward);
        for (Component c : nonzero) out[c * count + s] = wave(layer->amplitudes[c], e);
        for (Component c : zero) out[c * count + s] = complex_zero;
        if (interruption != nullptr) interruption->advance(position_cost);
    }
}

Complex product_integral(const LayerWave& f, const LayerWave& g, double from, double to) {
    Complex total = complex_zero;
    if (!(from < to)) return total;
    for (int sf : {1, -1}) {
        const Complex cf = sf > 0 ? f.pair.a : f.pair.b;
        if (is_zero(cf)) continue;
        const Complex kappa = (sf > 0 ? plus_i : minus_i) * f.k;
        const double rf = sf > 0 ? f.forward : f.backward;
        for (int sg : {1, -1}) {
            const Complex cg = sg > 0 ? g.pair.a : g.pair.b;
            if (is_zero(cg)) continue;
            // conj(e^{lambda*(x - rg)}) = e^{conj(lambda)*(x - rg)}
            const Complex lambda = conj((sg > 0 ? plus_i : minus_i) * g.k);
            const double rg = sg > 0 ? g.forward : g.backward;
            const Complex s = kappa + lambda;
            const Complex c = cf * conj(cg);
            // the product e^{s x} is largest at `to` when it grows with x
            const bool at_end = std::isinf(from) || (!std::isinf(to) && s.re > 0.0);
            const double anchor = at_end ? to : from;
            const Complex at_anchor =
                cexp(kappa * from_real(anchor - rf) + lambda * from_real(anchor - rg));
            Complex term;
            if (std::isinf(from) && std::isinf(to)) {
                throw InternalFailure("an integral over the whole line of a single layer's field");
            } else if (std::isinf(from)) {
                if (!(s.re > 0.0)) throw InternalFailure("a term that does not decay towards -inf");
                term = at_anchor / s;
            } else if (std::isinf(to)) {
                if (!(s.re < 0.0)) throw InternalFailure("a term that does not decay towards +inf");
                term = -(at_anchor / s);
            } else {
                const double length = to - from;
                const Complex exponent = s * from_real(at_end ? -length : length);
                term = at_anchor * (exp_minus_one_over(exponent) * from_real(length));
            }
            total = total + c * term;
        }
    }
    return total;
}

namespace {

LayerWave wave_of(const ProfileLayer& layer, Component c) {
    return LayerWave{layer.amplitudes[c], layer.kz, layer.reference, layer.back_reference};
}

}  // namespace

Complex layer_integral(const ModeProfile& profile, std::size_t j, Component f, Component g) {
    const ProfileLayer& layer = profile.layers[j];
    return product_integral(wave_of(layer, f), wave_of(layer, g), layer.start, layer.end);
}

Complex layer_power(const ModeProfile& profile, std::size_t j) {
    return layer_integral(profile, j, Ex, Hy) - layer_integral(profile, j, Ey, Hx);
}

double layer_electric_energy(const ModeProfile& profile, std::size_t j) {
    double sum = 0.0;
    for (Component c : {Ex, Ey, Ez}) sum += layer_integral(profile, j, c, c).re;
    return sum;
}

double layer_magnetic_energy(const ModeProfile& profile, std::size_t j) {
    double sum = 0.0;
    for (Component c : {Hx, Hy, Hz}) sum += layer_integral(profile, j, c, c).re;
    return sum;
}

namespace {

// Re of the power integral over the whole line.
double total_power(const ModeProfile& profile, Interruption* interruption) {
    double sum = 0.0;
    for (std::size_t j = 0; j < profile.layers.size(); ++j) {
        sum += layer_power(profile, j).re;
        count_layer(interruption);
    }
    return sum;
}

}  // namespace

std::vector<double> power_fractions(const ModeProfile& profile, Interruption* interruption) {
    std::vector<double> fractions(profile.layers.size());
    double total = 0.0;
    for (std::size_t j = 0; j < fractions.size(); ++j) {
        fractions[j] = layer_power(profile, j).re;
        total += fractions[j];
        count_layer(interruption);
    }
    for (double& fraction : fractions) fraction /= total;
    return fractions;
}

double group_index(const ModeProfile& profile, const std::vector<double>& dn_dlambda,
                   Interruption* interruption) {
    if (dn_dlambda.size() != profile.layers.size())
        throw InternalFailure("group_index needs one dn/dlambda per layer");
    const double wavelength = 2.0 * pi / profile.omega;
    double energy = 0.0;
    double power = 0.0;
    for (std::size_t j = 0; j < profile.layers.size(); ++j) {
        const double n = profile.layers[j].n;
        // d(omega*eps)/d(omega) with eps = n^2 and omega*dn/domega = -lambda*dn/dlambda
        const double weight = n * n - 2.0 * n * wavelength * dn_dlambda[j];
        energy += weight * layer_electric_energy(profile, j) +
                  Z0 * Z0 * layer_magnetic_energy(profile, j);
        power += layer_power(profile, j).re;
        count_layer(interruption);
    }
    return energy / (2.0 * Z0 * power);
}

Sensitivities sensitivities(const ModeProfile& profile, Interruption* interruption) {
    const std::size_t count = profile.layers.size();
    const double power = total_power(profile, interruption);
    Sensitivities result{std::vector<double>(count), std::vector<double>(count, 0.0)};
    // delta(neff) = integral of delta(n^2)*|E|^2 / (2 * Z0 * power).
    for (std::size_t j = 0; j < count; ++j) {
        result.index[j] = profile.layers[j].n * layer_electric_energy(profile, j) / (Z0 * power);
        count_layer(interruption);
    }
    // Moving interface k (between layers k and k+1) to the right by delta
    // turns a sheet of layer k+1 into layer k: delta(eps)*|E_parallel|^2 -
    // delta(1/eps)*|D_normal|^2 per unit shift. Thickening layer j moves
    // every interface from its right edge on.
    std::vector<double> shift(count, 0.0);
    for (std::size_t k = 0; k + 1 < count; ++k) {
        const ProfileLayer& left = profile.layers[k];
        const ProfileLayer& right = profile.layers[k + 1];
        const std::array<Complex, component_count> values = components_at(left, left.end);
        const double e_left = left.n * left.n;
        const double e_right = right.n * right.n;
        const double parallel = squared_modulus(values[Ey]) + squared_modulus(values[Ez]);
        const double normal = squared_modulus(values[Ex] * from_real(e_left));
        shift[k] = ((e_left - e_right) * parallel - (1.0 / e_left - 1.0 / e_right) * normal) /
                   (2.0 * Z0 * power);
        count_layer(interruption);
    }
    double from_right = 0.0;
    for (std::size_t j = count - 1; j-- > 1;) {
        from_right += shift[j];
        result.thickness[j] = from_right;
    }
    return result;
}

Overlaps overlap(const ModeProfile& a, const ModeProfile& b, Interruption* interruption) {
    if (a.omega != b.omega) refuse("the overlap needs two modes at the same omega");
    // The interfaces of either stack, in order: each profile's are (layers
    // start where the one before ends), so the two lists merge in one pass.
    std::vector<double> interfaces[2];
    std::size_t side = 0;
    for (const ModeProfile* profile : {&a, &b}) {
        std::vector<double>& starts = interfaces[side++];
        starts.reserve(profile->layers.size());
        for (std::size_t j = 1; j < profile->layers.size(); ++j) {
            starts.push_back(profile->layers[j].start);
            count_layer(interruption);
        }
    }
    std::vector<double> positions(interfaces[0].size() + interfaces[1].size());
    std::merge(interfaces[0].begin(), interfaces[0].end(), interfaces[1].begin(), interfaces[1].end(),
               positions.begin());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    // integral of E_f x conj(H_g) . z over one segment, each mode in its layer there
    const auto cross = [](const ProfileLayer& f, const ProfileLayer& g, double from, double to) {
        const auto part = [&](Component e, Component h) {
            return product_integral(wave_of(f, e), wave_of(g, h), from, to);
        };
        return part(Ex, Hy) - part(Ey, Hx);
    };
    Complex ab = complex_zero;
    Complex ba = complex_zero;
    for (std::size_t i = 0; i <= positions.size(); ++i) {
        const double from = i == 0 ? -infinity : positions[i - 1];
        const double to = i == positions.size() ? infinity : positions[i];
        std::size_t ja = 0;
        std::size_t jb = 0;
        if (i == positions.size()) {
            ja = a.layers.size() - 1;
            jb = b.layers.size() - 1;
        } else if (i > 0) {
            const double middle = from + (to - from) * 0.5;
            ja = layer_at(a, middle);
            jb = layer_at(b, middle);
        }
        ab = ab + cross(a.layers[ja], b.layers[jb], from, to);
        ba = ba + cross(b.layers[jb], a.layers[ja], from, to);
        count_layer(interruption);
    }
    return Overlaps{ab, ba};
}

}  // namespace ondulo
