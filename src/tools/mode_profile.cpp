#include "mode_profile.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "errors.hpp"
#include "field.hpp"

namespace ondulo {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double pi = 3.14159265358979323846;

void refuse(const std::string& message) { throw RefusedInput(message); }

void check_inputs(const std::vector<Layer>& layers, double omega, double beta) {
    if (layers.size() < 2)
        refuse("a mode profile needs at least two layers, got " + std::to_string(layers.size()));
    if (!(std::isfinite(omega) && omega > 0.0))
        refuse("omega must be positive and finite, not " + format_number(omega));
    for (std::size_t j = 0; j < layers.size(); ++j) {
        if (!(std::isfinite(layers[j].n) && layers[j].n > 0.0))
            refuse("the index of layer " + std::to_string(j) + " must be positive and finite, not " +
                   format_number(layers[j].n));
        const bool inner = j > 0 && j + 1 < layers.size();
        if (inner && !(std::isfinite(layers[j].d) && layers[j].d >= 0.0))
            refuse("the thickness of layer " + std::to_string(j) +
                   " must be finite and not negative, not " + format_number(layers[j].d));
    }
    const double first = omega * layers.front().n;
    const double last = omega * layers.back().n;
    if (!(std::isfinite(beta) && beta > first && beta > last))
        refuse("beta = " + format_number(beta) +
               " is not above both outer light lines: the field would not decay into both outer "
               "media");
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

// The exponentials e^{+i*kz*xi} and e^{-i*kz*xi}, one pair evaluation; one
// that no amplitude of the layer uses is left at 0.
inline ExponentialPair layer_exponentials(Complex kz, double xi, bool forward, bool backward) {
    const Complex f = kz * Complex{0.0, xi};
    const Complex g = kz * Complex{0.0, -xi};
    if (forward && backward) return cexp_pair(f, g);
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
    const ExponentialPair e = layer_exponentials(layer.kz, x - layer.reference, used.forward, used.backward);
    std::array<Complex, component_count> values{};
    for (unsigned c = 0; c < component_count; ++c) values[c] = wave(layer.amplitudes[c], e);
    return values;
}

double squared_modulus(Complex z) { return z.re * z.re + z.im * z.im; }

double magnitude(AmplitudePair pair) { return std::hypot(pair.a.re, pair.a.im) + std::hypot(pair.b.re, pair.b.im); }

// The principal amplitudes carried from the last medium towards the first:
// those of the reversed stack, turned back. A wave of the reversed layer,
// a'*e^{+i*kz*xi'} + b'*e^{-i*kz*xi'} with xi' = end - x, is
// b'*e^{+i*kz*(x - end)} + a'*e^{-i*kz*(x - end)}: the pairs come out with
// each inner layer's reference on its right interface, the last medium's on
// its left one.
std::vector<AmplitudePair> amplitudes_from_the_last_medium(const std::vector<Layer>& layers,
                                                           Polarization polarization, double omega,
                                                           double beta) {
    const std::vector<Layer> reversed(layers.rbegin(), layers.rend());
    std::vector<AmplitudePair> carried = get_propagation_coefficients_transfer(
        reversed, polarization, omega, beta, from_real(0.0), from_real(1.0));
    std::vector<AmplitudePair> pairs(layers.size());
    for (std::size_t j = 0; j < layers.size(); ++j) {
        const AmplitudePair& r = carried[layers.size() - 1 - j];
        pairs[j] = AmplitudePair{r.b, r.a};
    }
    return pairs;
}

// The components that are continuous across an interface at xi = 0 of a
// layer, the magnetic one times Z0 so that both weigh alike.
std::array<Complex, 2> tangential_at_reference(const ProfileLayer& layer, bool tm) {
    const Component e = tm ? Ez : Ey;
    const Component h = tm ? Hy : Hz;
    const AmplitudePair& pe = layer.amplitudes[e];
    const AmplitudePair& ph = layer.amplitudes[h];
    return {pe.a + pe.b, (ph.a + ph.b) * from_real(Z0)};
}

}  // namespace

ModeProfile mode_profile(const std::vector<Layer>& layers, double omega,
                         Polarization polarization, double beta) {
    check_inputs(layers, omega, beta);
    const bool tm = is_tm(polarization);
    // Amplitudes carried through a layer that damps the field pick up the
    // rounding of the term that grows there, magnified by the damping: the
    // field is carried from each outer medium up to the interface where both
    // carried fields are largest, and the two parts are joined there.
    std::vector<AmplitudePair> from_first = get_propagation_coefficients_transfer(
        layers, polarization, omega, beta, from_real(0.0), from_real(1.0));
    // Only the term that decays away from the stack remains in the last medium.
    from_first.back().b = complex_zero;
    const std::vector<AmplitudePair> from_last =
        amplitudes_from_the_last_medium(layers, polarization, omega, beta);

    ModeProfile profile{polarization, omega, beta, {}, complex_zero};
    profile.layers.resize(layers.size());
    std::vector<ProfileLayer> carried_back(layers.size());
    double edge = 0.0;
    for (std::size_t j = 0; j < layers.size(); ++j) {
        ProfileLayer& layer = profile.layers[j];
        const bool first = j == 0;
        const bool last = j + 1 == layers.size();
        layer.start = first ? -infinity : edge;
        if (!first && !last) edge = edge + layers[j].d;
        layer.end = last ? infinity : edge;
        layer.reference = first ? 0.0 : layer.start;
        layer.n = layers[j].n;
        layer.kz = normal_wave_number(layers[j].n, omega, beta);
        derive_components(layer, from_first[j], tm, omega, beta);
        carried_back[j] = layer;
        carried_back[j].reference = last ? layer.start : layer.end;
        derive_components(carried_back[j], from_last[j], tm, omega, beta);
    }
    // Interface k is the left one of layer k: the field carried from the
    // first medium is there at xi = 0 of layer k, the one carried from the
    // last medium at xi = 0 of layer k - 1.
    std::size_t join = 0;
    double best = 0.0;
    for (std::size_t k = 1; k < layers.size(); ++k) {
        const double size = magnitude(from_first[k]) * magnitude(from_last[k - 1]);
        if (std::isfinite(size) && size > best) {
            best = size;
            join = k;
        }
    }
    if (join > 0) {
        const std::array<Complex, 2> left = tangential_at_reference(profile.layers[join], tm);
        const std::array<Complex, 2> right = tangential_at_reference(carried_back[join - 1], tm);
        Complex projection = complex_zero;
        double weight = 0.0;
        for (std::size_t c = 0; c < 2; ++c) {
            projection = projection + conj(right[c]) * left[c];
            weight += squared_modulus(right[c]);
        }
        const Complex scale = projection / from_real(weight);
        for (std::size_t j = join; j < layers.size(); ++j) {
            ProfileLayer& layer = profile.layers[j];
            const ProfileLayer& back = carried_back[j];
            // back to the layer's left interface as reference
            const bool last = j + 1 == layers.size();
            const Complex shift =
                last ? complex_zero : layer.kz * Complex{0.0, layer.start - layer.end};
            const Complex forward = last ? from_real(1.0) : cexp(shift);
            const Complex backward = last ? from_real(1.0) : cexp(-shift);
            for (unsigned c = 0; c < component_count; ++c) {
                const AmplitudePair& pair = back.amplitudes[c];
                layer.amplitudes[c] = AmplitudePair{is_zero(pair.a) ? complex_zero : scale * pair.a * forward,
                                                    is_zero(pair.b) ? complex_zero : scale * pair.b * backward};
            }
        }
    }
    Complex power = complex_zero;
    for (std::size_t j = 0; j < layers.size(); ++j) power = power + layer_power(profile, j);
    if (!(is_finite(power) && power.re > 0.0))
        refuse("the mode of beta = " + format_number(beta) +
               " carries no finite positive power (its field overflows in a thick evanescent layer)");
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

void evaluate_fields(const ModeProfile& profile, const double* x, std::size_t count,
                     Complex* out) {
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
        const ExponentialPair e = layer_exponentials(layer->kz, position - layer->reference,
                                                     used[j].forward, used[j].backward);
        for (Component c : nonzero) out[c * count + s] = wave(layer->amplitudes[c], e);
        for (Component c : zero) out[c * count + s] = complex_zero;
    }
}

Complex product_integral(AmplitudePair f, Complex kf, double rf, AmplitudePair g, Complex kg,
                         double rg, double from, double to) {
    Complex total = complex_zero;
    if (!(from < to)) return total;
    for (int sf : {1, -1}) {
        const Complex cf = sf > 0 ? f.a : f.b;
        if (is_zero(cf)) continue;
        const Complex kappa = (sf > 0 ? plus_i : minus_i) * kf;
        for (int sg : {1, -1}) {
            const Complex cg = sg > 0 ? g.a : g.b;
            if (is_zero(cg)) continue;
            // conj(e^{lambda*(x - rg)}) = e^{conj(lambda)*(x - rg)}
            const Complex lambda = conj((sg > 0 ? plus_i : minus_i) * kg);
            const Complex s = kappa + lambda;
            const Complex c = cf * conj(cg);
            const double anchor = std::isinf(from) ? to : from;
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
                term = at_anchor * (exp_minus_one_over(s * from_real(length)) * from_real(length));
            }
            total = total + c * term;
        }
    }
    return total;
}

Complex layer_integral(const ModeProfile& profile, std::size_t j, Component f, Component g) {
    const ProfileLayer& layer = profile.layers[j];
    return product_integral(layer.amplitudes[f], layer.kz, layer.reference, layer.amplitudes[g],
                            layer.kz, layer.reference, layer.start, layer.end);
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
double total_power(const ModeProfile& profile) {
    double sum = 0.0;
    for (std::size_t j = 0; j < profile.layers.size(); ++j) sum += layer_power(profile, j).re;
    return sum;
}

}  // namespace

std::vector<double> power_fractions(const ModeProfile& profile) {
    std::vector<double> fractions(profile.layers.size());
    double total = 0.0;
    for (std::size_t j = 0; j < fractions.size(); ++j) {
        fractions[j] = layer_power(profile, j).re;
        total += fractions[j];
    }
    for (double& fraction : fractions) fraction /= total;
    return fractions;
}

double group_index(const ModeProfile& profile, const std::vector<double>& dn_dlambda) {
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
    }
    return energy / (2.0 * Z0 * power);
}

Sensitivities sensitivities(const ModeProfile& profile) {
    const std::size_t count = profile.layers.size();
    const double power = total_power(profile);
    Sensitivities result{std::vector<double>(count), std::vector<double>(count, 0.0)};
    // delta(neff) = integral of delta(n^2)*|E|^2 / (2 * Z0 * power).
    for (std::size_t j = 0; j < count; ++j) {
        result.index[j] = profile.layers[j].n * layer_electric_energy(profile, j) / (Z0 * power);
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
    }
    double from_right = 0.0;
    for (std::size_t j = count - 1; j-- > 1;) {
        from_right += shift[j];
        result.thickness[j] = from_right;
    }
    return result;
}

Overlaps overlap(const ModeProfile& a, const ModeProfile& b) {
    if (a.omega != b.omega) refuse("the overlap needs two modes at the same omega");
    std::vector<double> positions;
    for (const ModeProfile* profile : {&a, &b}) {
        for (std::size_t j = 1; j < profile->layers.size(); ++j)
            positions.push_back(profile->layers[j].start);
    }
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    // integral of E_f x conj(H_g) . z over one segment, each mode in its layer there
    const auto cross = [](const ProfileLayer& f, const ProfileLayer& g, double from, double to) {
        const auto part = [&](Component e, Component h) {
            return product_integral(f.amplitudes[e], f.kz, f.reference, g.amplitudes[h], g.kz,
                                    g.reference, from, to);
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
    }
    return Overlaps{ab, ba};
}

}  // namespace ondulo
