#include "mode_count.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "distinct.hpp"
#include "message_number.hpp"

namespace ondulo {

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double inv_pi = 0.31830988618379067154;
constexpr std::uint64_t most_zeros = 4294967295u;  // largest count a 32-bit size_t holds

[[noreturn]] void refuse(const std::string& message) { throw RefusedInput(message); }

[[noreturn]] void too_many_modes(double beta) {
    refuse("more than 4294967295 guided modes lie above beta = " + message_number(beta) +
           "; a 32-bit count cannot hold them");
}

bool in_range(double value) { return value >= index_floor && value <= index_ceiling; }

// The pair stays in [0, pi) (s > 0, or s == 0 and c > 0); a step that leaves it
// past pi is brought back by turning the pair half a turn.
inline bool past_half_turn(double s, double c) { return s < 0.0 || (s == 0.0 && c < 0.0); }

// The steps change the size of the pair by bounded factors; an exact power of
// two brings it back long before it could overflow or underflow.
inline void keep_in_range(double& s, double& c) {
    const double size = std::fmax(std::fabs(s), std::fabs(c));
    if (size > 0x1p200 || size < 0x1p-200) {
        int exponent = 0;
        std::frexp(size, &exponent);
        s = std::ldexp(s, -exponent);
        c = std::ldexp(c, -exponent);
    }
}

// Oscillating layer, kappa*d = phase: theta advances by exactly the phase,
// split into q = round(phase/pi) half turns and a rotation by the rest r,
// |r| <= pi/2 up to rounding. (sin r, cos r) is (sin, cos)(phase) times
// (-1)^q, so the rotation applied is the phase itself modulo 2*pi. Since
// |r| < pi, the rotation passes 0 or pi at most once: forwards through pi
// when r > 0, backwards through 0 when r < 0. The half turns and (sin r,
// cos r) depend on the layer and beta alone, the rest on the angle.
inline void rotation(double phase, double beta, std::uint64_t& half_turns, double& sin_r,
                     double& cos_r) {
    const double q = std::floor(phase * inv_pi + 0.5);
    if (!(q < 4294967296.0)) too_many_modes(beta);
    half_turns = static_cast<std::uint64_t>(q);
    sin_r = 0.0;
    cos_r = 1.0;
    ::sincos(phase, &sin_r, &cos_r);
    if (half_turns & 1u) {
        sin_r = -sin_r;
        cos_r = -cos_r;
    }
}

inline void rotate(std::uint64_t half_turns, double sin_r, double cos_r, double& s, double& c,
                   std::uint64_t& turns) {
    const double s_next = s * cos_r + c * sin_r;
    const double c_next = c * cos_r - s * sin_r;
    s = s_next;
    c = c_next;
    turns += half_turns;
    if (past_half_turn(s, c)) {
        // A backward pass needs r < 0, hence q >= 1: the count never falls.
        if (sin_r > 0.0) {
            ++turns;
        } else {
            --turns;
        }
        s = -s;
        c = -c;
    }
}

// Evanescent layer, gamma*d = depth: (s, c) -> [[1, t], [t, 1]] (s, c) with
// t = tanh(depth), the common factor cosh(depth) left out. theta moves towards
// pi/4 modulo pi, never passes the repelling direction 3*pi/4 (pure decay)
// and passes pi at most once, upwards. Thin layers use t itself. Thick ones
// use the same map on the growing and decaying parts a = (s + c)/2,
// b = (s - c)/2: (a + E b, a - E b) with E = e^{-2 depth}. E keeps its full
// relative precision where 1 - t would not, and near pure decay that small
// remainder decides where two weakly coupled guides split their modes.
inline void thin_decay(double t, double& s, double& c, std::uint64_t& turns) {
    const double s_next = s + t * c;
    const double c_next = t * s + c;
    s = s_next;
    c = c_next;
    if (past_half_turn(s, c)) {
        ++turns;
        s = -s;
        c = -c;
    }
}

inline void thick_decay(double e, double& s, double& c, std::uint64_t& turns) {
    const double a = 0.5 * (s + c);
    if (a == 0.0) return;  // exactly the decaying direction: unchanged
    const double b = 0.5 * (s - c);
    s = a + e * b;
    c = a - e * b;
    if (past_half_turn(s, c)) {
        ++turns;
        s = -s;
        c = -c;
    }
}

// Layer at its light line (kappa == 0): u is linear. In the scale p*k the pair
// is (u, u'/k), and (s, c) -> (s + k*d*c, c); a long shear is applied divided
// through by k*d, so that no product overflows.
inline void shear(double length, double& s, double& c, std::uint64_t& turns) {
    if (c == 0.0) return;  // u' == 0: u stays constant
    if (length <= 1.0) {
        s = s + length * c;
    } else {
        s = s / length + c;
        c = c / length;
    }
    if (past_half_turn(s, c)) {
        ++turns;
        s = -s;
        c = -c;
    }
}

}  // namespace

double EndAngle::radians() const {
    return static_cast<double>(half_turns) * pi + std::atan2(s, c);
}

target_size EndAngle::zeros() const { return half_turns + (s + c < 0.0 ? 1u : 0u); }

namespace {

void check_index(std::size_t j, double n, const char* component) {
    if (!in_range(n)) {
        refuse(std::string("the ") + component + " of layer " + std::to_string(j) +
               " must be a finite number between 1e-50 and 1e50; got " + message_number(n));
    }
}

void check_thickness(std::size_t j, double d) {
    if (!(d >= 0.0 && d <= std::numeric_limits<double>::max())) {
        refuse("the thickness of inner layer " + std::to_string(j) +
               " must be a finite number of at least 0; got " + message_number(d));
    }
}

}  // namespace

ModeCounter::ModeCounter(const std::vector<Layer>& layers, double omega,
                         Polarization polarization) {
    const bool tm = is_tm(polarization);
    take(layers.size(), omega, [&](std::size_t j, bool outer) {
        const double n = layers[j].n;
        const double d = layers[j].d;
        check_index(j, n, "index");
        if (!outer) check_thickness(j, d);
        return Slab{omega * n, tm ? 1.0 / (n * n) : 1.0, outer ? 0.0 : d};
    });
}

ModeCounter::ModeCounter(const std::vector<DiagonalLayer>& layers, double omega,
                         Polarization polarization) {
    const bool tm = is_tm(polarization);
    take(layers.size(), omega, [&](std::size_t j, bool outer) {
        const DiagonalLayer& layer = layers[j];
        check_index(j, layer.nx, "index nx");
        check_index(j, layer.ny, "index ny");
        check_index(j, layer.nz, "index nz");
        if (!outer) check_thickness(j, layer.d);
        if (!tm) return Slab{omega * layer.ny, 1.0, outer ? 0.0 : layer.d};
        // Equal nx and nz: the ratio is exactly 1 and the slab the isotropic one.
        const double d = outer ? 0.0 : layer.d * (layer.nz / layer.nx);
        if (!(d <= std::numeric_limits<double>::max())) {
            refuse("the thickness of inner layer " + std::to_string(j) +
                   " times nz/nx must be finite; got " + message_number(layer.d) + " times " +
                   message_number(layer.nz / layer.nx));
        }
        return Slab{omega * layer.nx, 1.0 / (layer.nx * layer.nz), d};
    });
}

template <class SlabOf>
void ModeCounter::take(std::size_t count, double omega, SlabOf slab_of) {
    if (count < 2) {
        refuse("guided modes need at least two layers, the two outer media; got " +
               std::to_string(count));
    }
    if (!in_range(omega)) {
        refuse("omega must be a finite number between 1e-50 and 1e50; got " +
               message_number(omega));
    }
    std::vector<Slab> inner;  // inner layers of non-zero thickness, in order
    inner.reserve(count - 2);
    double top = 0.0;
    for (std::size_t j = 0; j < count; ++j) {
        const bool outer = j == 0 || j + 1 == count;
        const Slab slab = slab_of(j, outer);
        if (slab.k > top) top = slab.k;
        if (j == 0) {
            first_ = slab;
        } else if (j + 1 == count) {
            last_ = slab;
        } else if (slab.d > 0.0) {
            inner.push_back(slab);  // a layer of zero thickness changes nothing
        }
    }
    light_line_ = std::fmax(first_.k, last_.k);
    ceiling_ = top;
    last_is_first_ = bits_of(first_.k) == bits_of(last_.k) &&
                     bits_of(first_.weight) == bits_of(last_.weight);

    sharing_ = false;
    inner_.reserve(inner.size());
    if (inner.size() < 2) {  // nothing to share
        for (const Slab& slab : inner) inner_.push_back(Inner{slab, 0, 0, false, true, false, true});
        return;
    }
    // Media by (k, weight), layers by (medium, thickness), bit for bit; both
    // numbered in order of first occurrence.
    std::vector<DistinctKey> keys(inner.size());
    for (std::size_t j = 0; j < inner.size(); ++j) {
        keys[j] = DistinctKey{bits_of(inner[j].k), bits_of(inner[j].weight)};
    }
    std::vector<std::uint32_t> medium_of;
    const std::uint32_t media = number_distinct(keys, medium_of);
    for (std::size_t j = 0; j < inner.size(); ++j) {
        keys[j] = DistinctKey{medium_of[j], bits_of(inner[j].d)};
    }
    std::vector<std::uint32_t> layer_of;
    const std::uint32_t layers_distinct = number_distinct(keys, layer_of);
    std::vector<std::uint32_t> uses(std::size_t{media} + layers_distinct, 0);  // media, then layers
    for (std::size_t j = 0; j < inner.size(); ++j) {
        ++uses[medium_of[j]];
        ++uses[media + layer_of[j]];
    }
    std::uint32_t media_seen = 0;
    std::uint32_t layers_seen = 0;
    for (std::size_t j = 0; j < inner.size(); ++j) {
        const std::uint32_t m = medium_of[j];
        const std::uint32_t l = layer_of[j];
        inner_.push_back(Inner{inner[j], m, l, uses[m] > 1, m == media_seen, uses[media + l] > 1,
                               l == layers_seen});
        if (m == media_seen) ++media_seen;
        if (l == layers_seen) ++layers_seen;
    }
    sharing_ = media < inner.size();
    if (sharing_) {
        waves_.resize(media);
        passages_.resize(layers_distinct);
    }
}

double ModeCounter::last_scale(double beta) const {
    return last_.weight * std::sqrt((beta - last_.k) * (beta + last_.k));
}

// The beta-dependent half of a layer's step.
ModeCounter::Passage ModeCounter::passage_of(const Wave& wave, const Slab& slab, double beta) {
    Passage passage{Passage::Kind::shear, 0, 0.0, 1.0};
    if (wave.radicand > 0.0) {
        passage.kind = Passage::Kind::rotation;
        rotation(wave.kappa * slab.d, beta, passage.half_turns, passage.value, passage.cosine);
    } else if (wave.radicand < 0.0) {
        const double depth = wave.kappa * slab.d;
        if (depth < 1.0) {
            passage.kind = Passage::Kind::thin_decay;
            passage.value = std::tanh(depth);
        } else {
            passage.kind = Passage::Kind::thick_decay;
            passage.value = std::exp(-2.0 * depth);
        }
    } else {
        passage.value = slab.k * slab.d;
    }
    return passage;
}

EndAngle ModeCounter::end_angle(double beta) const {
    if (!(beta > light_line_ && beta <= ceiling_)) {
        refuse("the angle is defined for beta above the light line " + message_number(light_line_) +
               " and up to " + message_number(ceiling_) + "; got " + message_number(beta));
    }
    return sharing_ ? angle<true>(beta) : angle<false>(beta);
}

template <bool sharing>
EndAngle ModeCounter::angle(double beta) const {
    // Decay into the first medium: u'/u = gamma there, so p u' / S = u and the
    // angle starts at pi/4 at the first interface.
    const double first_scale = first_.weight * std::sqrt((beta - first_.k) * (beta + first_.k));
    double previous_scale = first_scale;
    double s = 1.0;
    double c = 1.0;
    std::uint64_t turns = 0;
    for (const Inner& layer : inner_) {
        const Slab& slab = layer.slab;
        if constexpr (!sharing) {
            // Every value computed where it is used, as the steps go.
            const double radicand = (slab.k - beta) * (slab.k + beta);  // kappa^2, signed
            const double kappa = std::sqrt(std::fabs(radicand));
            const double scale = slab.weight * (radicand == 0.0 ? slab.k : kappa);
            // Interface: u and p u' continue, so (u, p u'/S) rescales to the new S.
            s = s * scale;
            c = c * previous_scale;
            previous_scale = scale;
            if (radicand > 0.0) {
                std::uint64_t half_turns = 0;
                double sin_r = 0.0;
                double cos_r = 1.0;
                rotation(kappa * slab.d, beta, half_turns, sin_r, cos_r);
                rotate(half_turns, sin_r, cos_r, s, c, turns);
            } else if (radicand < 0.0) {
                const double depth = kappa * slab.d;
                if (depth < 1.0) {
                    thin_decay(std::tanh(depth), s, c, turns);
                } else {
                    thick_decay(std::exp(-2.0 * depth), s, c, turns);
                }
            } else {
                shear(slab.k * slab.d, s, c, turns);
            }
        } else {
            // Values of a medium or layer that occurs again are kept from its
            // first occurrence.
            Wave own_wave;
            Wave* wave = layer.medium_shared ? &waves_[layer.medium] : &own_wave;
            if (!layer.medium_shared || layer.medium_first) {
                const double radicand = (slab.k - beta) * (slab.k + beta);
                const double kappa = std::sqrt(std::fabs(radicand));
                *wave = Wave{radicand, kappa, slab.weight * (radicand == 0.0 ? slab.k : kappa)};
            }
            Passage own_passage;
            Passage* passage = layer.layer_shared ? &passages_[layer.layer] : &own_passage;
            if (!layer.layer_shared || layer.layer_first) *passage = passage_of(*wave, slab, beta);
            s = s * wave->scale;
            c = c * previous_scale;
            previous_scale = wave->scale;
            switch (passage->kind) {
                case Passage::Kind::rotation:
                    rotate(passage->half_turns, passage->value, passage->cosine, s, c, turns);
                    break;
                case Passage::Kind::thin_decay:
                    thin_decay(passage->value, s, c, turns);
                    break;
                case Passage::Kind::thick_decay:
                    thick_decay(passage->value, s, c, turns);
                    break;
                case Passage::Kind::shear:
                    shear(passage->value, s, c, turns);
                    break;
            }
        }
        keep_in_range(s, c);
    }
    const double scale = last_is_first_ ? first_scale : last_scale(beta);
    s = s * scale;
    c = c * previous_scale;
    keep_in_range(s, c);
    // A layer adds at most 2^32 half turns, and there are fewer than 2^32
    // layers: the 64-bit sum cannot wrap.
    if (turns + (s + c < 0.0 ? 1u : 0u) > most_zeros) too_many_modes(beta);
    return EndAngle{static_cast<target_size>(turns), s, c, scale};
}

target_size ModeCounter::count(double beta) const {
    if (std::isnan(beta)) refuse("beta must be a number; got NaN");
    // With every layer evanescent or at its light line the angle stays in
    // (0, pi/2): no zeros.
    if (beta >= ceiling_) return 0;
    if (beta <= light_line_) {
        beta = std::nextafter(light_line_, std::numeric_limits<double>::infinity());
        if (beta >= ceiling_) return 0;
    }
    return end_angle(beta).zeros();
}

target_size guided_mode_count(const std::vector<Layer>& layers, double omega,
                              Polarization polarization, double beta) {
    return ModeCounter(layers, omega, polarization).count(beta);
}

EndAngle guided_end_angle(const std::vector<Layer>& layers, double omega,
                          Polarization polarization, double beta) {
    return ModeCounter(layers, omega, polarization).end_angle(beta);
}

}  // namespace ondulo
