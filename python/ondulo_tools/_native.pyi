"""The native part of ondulo_tools: the same core as ondulo, bound to Python
with the same binding layer. Use the functions of ondulo_tools instead."""

from typing import Sequence, SupportsFloat, SupportsIndex

import numpy as np
from numpy.typing import NDArray

from ondulo import Polarization

from .stack_types import PlainStack, StackLike

InternalError: type[BaseException]
"""ondulo's own InternalError class (``ondulo_runtime.InternalError``)."""

MAX_LAYERS: int
"""The most layers a stack may have (2**24)."""
MAX_FIELD_POSITIONS: int
"""The most positions one call of ``mode_fields`` or ``complex_mode_fields`` samples (2**25)."""
MAX_REFLECTANCE_POINTS: int
"""The most points one call of ``reflectance`` computes (2**27)."""
MAX_LIT_FIELD_SAMPLES: int
"""The most samples of one ``illuminated_field`` (2**25)."""
MAX_SWEEP_POINTS: int
"""The most points of one ``sweep``, its parameters' values times its wavelengths (2**24)."""

def search_modes(
    layers: StackLike, omega: SupportsFloat, polarization: Polarization | None = None
) -> list[float]:
    """Every effective index that one run of ``MultiLayer.neff``'s search finds, largest first."""

def guided_modes(
    layers: StackLike,
    omega: SupportsFloat,
    polarization: Polarization | None = None,
    max_modes: SupportsIndex | None = None,
) -> tuple[list[float], list[float]]:
    """Every guided mode, largest first, as (propagation constants, effective indices);
    ValueError above ``max_modes`` (default 10**6) modes."""

def diagonal_guided_modes(
    layers: Sequence[Sequence[SupportsFloat]],
    omega: SupportsFloat,
    polarization: Polarization | None = None,
    max_modes: SupportsIndex | None = None,
) -> tuple[list[float], list[float]]:
    """``guided_modes`` for a stack of ``(nx, ny, nz, d)`` layers with diagonal
    permittivity tensors."""

def plain_layers(layers: StackLike) -> PlainStack:
    """The stack as a tuple of ``(n, d)`` float pairs."""

def complex_layers(layers: object) -> tuple[tuple[complex, float], ...]:
    """The stack as ``(n, d)`` pairs, ``n`` complex."""

def complex_modes(
    layers: object,
    omega: SupportsFloat,
    polarization: Polarization,
    region: tuple[float, float, float, float] | None = None,
    guided_only: bool | None = None,
    refused: int | None = None,
) -> tuple[
    list[tuple[complex, complex, complex, complex, int, int, bool, bool, complex]],
    int,
    tuple[float, float, float, float],
    int,
    int,
    int,
    list[complex],
    float,
    bool,
]:
    """Every zero of the dispersion function in a region of complex neff:
    (roots, zeros in the region, the region, evaluations of the count,
    evaluations in all, improper zeros not located, the points of a given
    region's boundary its contour passes round, the half-side of the squares
    round them, whether the default region rests on a bound); ``refused``
    (bits: 1 guided, 2 leaky; both by default) the kinds of root that may
    not lie on a given region's edge; each root (neff, beta, g_first, g_last,
    multiplicity, kind, radiates_first, radiates_last, error), kind 0 guided,
    1 leaky, 2 improper slow, 3 other improper, 4 incoming; error's parts
    bound the errors of neff's parts."""

def complex_mode_fields(
    layers: object,
    omega: SupportsFloat,
    polarization: Polarization,
    neff: complex,
    g_first: complex,
    g_last: complex,
    x: NDArray[np.float64],
    out: NDArray[np.complex128],
) -> bool:
    """The six components of a complex mode at ``x`` into ``out`` (6 per
    position, Ex first); whether the field is normalised (a guided mode)."""

def complex_mode_properties(
    layers: object,
    omega: SupportsFloat,
    polarization: Polarization,
    neff: complex,
    g_first: complex,
    g_last: complex,
) -> tuple[list[float], list[complex], float]:
    """(the share of a guided complex mode's power in every layer,
    d(neff)/d(n_j) for every layer, its conjugated power)."""

def reflectance(
    layers: object,
    polarization: Polarization,
    omega: object,
    tangential_index: object,
    r: object,
    t: object,
    R: object,
    T: object,
    normal_index: object = None,
) -> None:
    """Fills the buffers r, t (complex128) and R, T (float64) at every point of
    the float64 buffers omega and tangential_index, all of one length; the
    float64 buffer normal_index, when given, holds the first medium's normal
    index n0*cos(theta) at each point (else sqrt(n0^2 - u^2))."""

def illuminated_field(
    layers: object,
    polarization: Polarization,
    omega: SupportsFloat,
    tangential_index: SupportsFloat,
    plot_step: SupportsFloat,
    x: NDArray[np.float64],
    fields: NDArray[np.complex128],
    normal_index: SupportsFloat | None = None,
) -> None:
    """The positions into ``x`` (float64, ``lit_field_samples`` long) and Ex,
    Ey, Ez, Hx, Hy, Hz one after the other into ``fields`` (complex128, six
    times as long); normal_index as for ``reflectance``."""

def lit_field_samples(layers: object, polarization: Polarization, plot_step: SupportsFloat) -> int:
    """The number of samples of ``illuminated_field``; ValueError past ``MAX_LIT_FIELD_SAMPLES``."""
def mode_fields(
    layers: StackLike, omega: SupportsFloat, polarization: Polarization, beta: SupportsFloat,
    x: NDArray[np.float64], out: NDArray[np.complex128],
) -> None:
    """The six components of one mode at the positions ``x`` (a contiguous
    float64 buffer) into ``out`` (a writable contiguous buffer of 6 * len(x)
    complex128): Ex at every position, then Ey, ... Hz."""

def mode_properties(
    layers: StackLike, omega: SupportsFloat, polarization: Polarization, beta: SupportsFloat,
    dn_dlambda: Sequence[SupportsFloat],
) -> tuple[list[float], float, list[float], list[float]]:
    """(power fractions, group index, d neff/d n, d neff/d d) of one mode."""

def mode_dispersion(
    layers: StackLike, omega: SupportsFloat, polarization: Polarization, beta: SupportsFloat,
    dn_dlambda: Sequence[SupportsFloat],
) -> tuple[float, float, float]:
    """(d beta/d omega, d^2 beta/d omega^2, d^3 beta/d omega^3) of one guided mode,
    with d^k n/d lambda^k (k = 1, 2, 3) of every layer, three values per layer."""

def complex_mode_dispersion(
    layers: object, omega: SupportsFloat, polarization: Polarization, beta: complex,
    dn_dlambda: Sequence[complex],
) -> tuple[complex, complex, complex]:
    """(d beta/d omega, d^2 beta/d omega^2, d^3 beta/d omega^3) of one guided
    mode of a stack with complex indices, with d^k n/d lambda^k (k = 1, 2, 3)
    of every layer, three complex values per layer."""

def mode_overlap(
    layers: StackLike, omega: SupportsFloat, polarization: Polarization, beta: SupportsFloat,
    other_layers: StackLike, other_polarization: Polarization, other_beta: SupportsFloat,
) -> tuple[complex, complex]:
    """The integrals of (E_a x conj(H_b)) . z and (E_b x conj(H_a)) . z of two modes."""
