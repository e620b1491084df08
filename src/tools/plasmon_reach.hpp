#pragma once
// How far the plasmons of a stack with a metal (Re n^2 < 0) reach in |neff|,
// for the default region of the complex search in TM.
//
// - One interface between permittivities e1 and e2 carries the surface
//   plasmon neff = sqrt(e1 e2 / (e1 + e2)) (a zero of e1 g2 + e2 g1 with
//   g^2 = neff^2 - e); its |neff| grows without bound towards the resonance
//   e1 + e2 = 0. The modes of thick layers tend to it.
// - A thin layer j of permittivity ej and thickness d between ea and eb, of
//   the other sign than one of them (a metal film, or a gap between
//   metals), carries a mode whose neff grows as the layer thins (the
//   short-range plasmon of a film, the gap plasmon). Where |neff| is large
//   against every |n|, every g is close to neff, and the three-layer relation
//   tanh(g_j w d) (g_j^2/ej^2 + g_a g_b/(ea eb)) + (g_j/ej)(g_a/ea + g_b/eb) = 0
//   (w = omega) becomes the quasi-static one, tanh(neff w d) = t with
//   t = -ej (ea + eb) / (ea eb + ej^2): neff w d = artanh(t) + i pi m for
//   any integer m, whose real part, Re artanh(t) = log(|1 + t| / |1 - t|)/2,
//   is the same on every branch. A root on the proper sheet (every g near
//   +neff) with Re neff > 0 needs it positive, Re t > 0; with
//   (1 + t)(ea eb + ej^2) = (ea - ej)(eb - ej) and
//   (1 - t)(ea eb + ej^2) = (ea + ej)(eb + ej), it grows without bound only
//   towards the resonance of one of the layer's interfaces. (For a thin film, |t| small, it is
//   2 e / (|ej| w d) with ea = eb = e; towards the film's resonance, t -> 1,
//   it grows like the interface's plasmon.) A guided mode is slow in the
//   outer media, Re(neff^2) > 0, so |Im neff| < Re neff and
//   |neff| < sqrt(2) Re neff = sqrt(2) |Re artanh(t)| / (w d).
//
// The reach is the largest of max |n_j|, every |neff| of a surface plasmon
// between a layer with Re e < 0 and one with Re e >= 0 (any two layers of
// the stack), and, when a layer has a neighbour of the other sign, the
// largest such |neff| plus the largest quasi-static term: the mode of a
// film lies near the interface's plasmon when it is thick and near the
// quasi-static root when it is thin, and the sum is at least both (the
// tests check it against the film's exact relations, solved at high
// precision, for silver films of 1 nm to 0.3 um from 0.36 to 1.55 um). It
// is an estimate, not a proof for every stack: `bounded` is false where a
// term has no finite value (an interface at its resonance, e1 + e2 = 0 to
// rounding) or the reach exceeds 1e4 max |n_j|; the reach is then capped
// there.
#include <vector>

#include "complex_layer.hpp"

namespace ondulo {

struct PlasmonReach {
    double reach;  // |neff| that every plasmon stays below
    bool bounded;  // the terms above all exist and stay below the cap
    bool metal;    // some layer has Re n^2 < 0
};

// Neighbouring layers of one index count as one layer, so the reach is the
// same however the stack is written.
PlasmonReach plasmon_reach(const std::vector<ComplexLayer>& layers, double omega);

}  // namespace ondulo
