"""Which guided modes the effective-index search of ``MultiLayer.neff`` finds."""
from __future__ import annotations

import bisect
from dataclasses import dataclass
import math
from typing import NamedTuple, Optional, SupportsFloat, SupportsIndex

from ondulo import Polarization

from . import _native
from .frequency import wave_number
from .modes import DEFAULT_MAX_MODES, _max_modes
from .stack_types import StackLike

#: Search results and guided modes are paired when their propagation
#: constants differ by at most this much (in the unit of ``omega``): four
#: steps of the search's finest grid, whose result lies within about one step
#: of the mode it found.
MATCH_TOLERANCE_BETA = 4e-9


def match_tolerance(beta: float) -> float:
    """The pairing tolerance at propagation constants up to ``beta``:
    ``MATCH_TOLERANCE_BETA``, or four spacings of doubles where those are
    wider (from beta = 2**23 on, where the search's finest step is below the
    spacing of doubles and its result lies within about one of them)."""
    return max(MATCH_TOLERANCE_BETA, 4 * math.ulp(beta)) if math.isfinite(beta) else MATCH_TOLERANCE_BETA


class AuditedMode(NamedTuple):
    """One guided mode, and the search result that finds it, if any."""

    number: int
    """Its position among the guided modes: 0 for the largest n_eff, m for
    the mode with m field zeros."""
    beta: float
    """Its propagation constant."""
    neff: float
    """Its effective index, beta / omega."""
    search_number: Optional[int]
    """The m for which ``neff(omega, polarization, mode=m)`` gives this mode,
    or None when the search misses it."""
    search_neff: Optional[float]
    """The value that ``neff`` gives for it, or None when missed."""


class SpuriousResult(NamedTuple):
    """A search result that matches no guided mode (a peak of the search's
    characteristic function below an outer light line, for example)."""

    search_number: int
    """The m for which ``neff(omega, polarization, mode=m)`` gives it."""
    neff: float
    """The value that ``neff`` gives."""


class RepeatedResult(NamedTuple):
    """A search result that gives a guided mode again, which another search
    result already gives."""

    search_number: int
    """The m for which ``neff(omega, polarization, mode=m)`` gives it."""
    neff: float
    """The value that ``neff`` gives."""
    mode: int
    """The number of the guided mode that it repeats."""


@dataclass(frozen=True)
class Audit:
    """The guided modes of a stack against what ``MultiLayer.neff`` finds.

    ``guided`` lists every guided mode (largest n_eff first) with the search
    result paired with it; ``spurious`` the search results that match no
    guided mode. A search result and a guided mode are paired one to one,
    nearest first, when their propagation constants differ by at most
    ``tolerance`` (``MATCH_TOLERANCE_BETA``, 4e-9).

    ``numbering_agrees`` tells whether ``neff(..., mode=m)`` is the m-th
    guided mode for every m it accepts; ``ok`` whether, in addition, no
    guided mode is missed.
    """

    omega: float
    polarization: Polarization
    guided: tuple[AuditedMode, ...]
    spurious: tuple[SpuriousResult, ...]
    tolerance: float = MATCH_TOLERANCE_BETA
    """The largest difference of propagation constants that pairs a search
    result with a guided mode."""
    repeated: tuple[RepeatedResult, ...] = ()

    @property
    def found(self) -> tuple[AuditedMode, ...]:
        """The guided modes that the search finds."""
        return tuple(mode for mode in self.guided if mode.search_number is not None)

    @property
    def missed(self) -> tuple[AuditedMode, ...]:
        """The guided modes that the search misses."""
        return tuple(mode for mode in self.guided if mode.search_number is None)

    @property
    def numbering_agrees(self) -> bool:
        """Whether ``neff(..., mode=m)`` is the m-th guided mode for every m it accepts."""
        return (
            not self.spurious
            and not self.repeated
            and all(mode.search_number == mode.number for mode in self.found)
        )

    @property
    def ok(self) -> bool:
        """Whether the search finds every guided mode, each under its own number, and nothing else."""
        return self.numbering_agrees and not self.missed

    def _verdict(self) -> str:
        if self.ok:
            return "neff(mode=m) is the m-th guided mode for every m, and it finds them all"
        if not self.numbering_agrees:
            return "neff(mode=m) is NOT always the m-th guided mode"
        if not self.found:
            return "neff finds no guided mode"
        return (
            f"neff(mode=m) is the m-th guided mode for every m it accepts (0 to {len(self.found) - 1}), "
            "but it misses the later ones"
        )

    def __repr__(self) -> str:
        name = "TM" if self.polarization == Polarization.TM else "TE"
        searched = len(self.found) + len(self.repeated) + len(self.spurious)
        counts = (
            f"{_count(len(self.guided), 'guided mode')}, the search gives {searched}: "
            f"{len(self.found)} found, {len(self.missed)} missed, "
        )
        if self.repeated:
            counts += f"{len(self.repeated)} repeated, "
        lines = [
            f"Audit({name}, omega={self.omega!r}): {counts}{len(self.spurious)} spurious",
            self._verdict(),
        ]
        if self.guided or self.spurious or self.repeated:
            lines.append(f"{'mode':>6}  {'neff':<19}  {'beta':<22}  {'neff(mode=m)':>12}")
        for mode in self.guided:
            found = "missed" if mode.search_number is None else f"m={mode.search_number}"
            lines.append(f"{mode.number:>6}  {mode.neff!r:<19}  {mode.beta!r:<22}  {found:>12}")
        for repeat in self.repeated:
            lines.append(
                f"{repeat.mode:>6}  {repeat.neff!r:<19}  {repeat.neff * self.omega!r:<22}  "
                f"{'m=' + str(repeat.search_number):>12}  repeated"
            )
        for result in self.spurious:
            lines.append(
                f"{'-':>6}  {result.neff!r:<19}  {result.neff * self.omega!r:<22}  "
                f"{'m=' + str(result.search_number):>12}  spurious"
            )
        return "\n".join(lines)


def _count(number: int, noun: str) -> str:
    """'1 guided mode', '2 guided modes'."""
    return f"{number} {noun}" if number == 1 else f"{number} {noun}s"


def _repeats(betas: list[float], unpaired: dict[int, float], tolerance: float) -> dict[int, int]:
    """Search number -> the guided mode nearest to it, for the unpaired search
    results that lie within ``tolerance`` of one (its pair is another result)."""
    repeats: dict[int, int] = {}
    for s, found in unpaired.items():
        near = [(abs(beta - found), g) for g, beta in enumerate(betas) if abs(beta - found) <= tolerance]
        if near:
            repeats[s] = min(near)[1]
    return repeats


def _pair(betas: list[float], search_betas: list[float], tolerance: float) -> dict[int, int]:
    """Guided mode number -> search number, one to one, nearest pairs first.

    ``betas`` is in descending order, as the guided modes come.
    """
    ascending = betas[::-1]
    last = len(betas) - 1
    candidates = []
    for s, found in enumerate(search_betas):
        low = bisect.bisect_left(ascending, found - tolerance)
        high = bisect.bisect_right(ascending, found + tolerance)
        for position in range(low, high):
            g = last - position
            candidates.append((abs(betas[g] - found), g, s))
    candidates.sort()
    pairs: dict[int, int] = {}
    taken: set[int] = set()
    for _, g, s in candidates:
        if g not in pairs and s not in taken:
            pairs[g] = s
            taken.add(s)
    return pairs


def audit(
    layers: StackLike,
    omega: Optional[SupportsFloat] = None,
    polarization: Optional[Polarization] = None,
    *,
    wavelength: Optional[SupportsFloat] = None,
    max_modes: SupportsIndex = DEFAULT_MAX_MODES,
) -> Audit:
    """Compare every guided mode with what ``MultiLayer.neff`` finds.

    Runs ``guided_modes`` and one effective-index search (``search_modes``)
    and pairs their results. The report's ``repr`` is a small table; ``ok``
    says whether the search finds every guided mode under its own number,
    ``numbering_agrees`` whether ``neff(..., mode=m)`` means the m-th guided
    mode for every m it accepts, ``missed`` and ``spurious`` list the rest.

    Each argument is read once: the stack is copied to plain numbers and
    ``omega`` (or ``wavelength``, as in ``guided_modes``) converted, and both
    computations run on those copies.

    Raises:
        TypeError: as ``search_modes``.
        ValueError: a stack ``guided_modes`` cannot treat, or more than
            ``max_modes`` guided modes.
        InternalError: a stack the search cannot treat.

    >>> import math
    >>> report = audit([(1.0, 1), (3.47, 5.0), (1.444, 1)], 2 * math.pi / 1.55, Polarization.TM)
    >>> report.ok, [mode.number for mode in report.missed], report.guided[1].search_number
    (False, [0], 0)
    >>> audit([(1.0, 1), (3.47, 5.0), (1.444, 1)], wavelength=1.55, polarization=Polarization.TM).ok
    False
    """
    stack = _native.plain_layers(layers)
    omega_value = wave_number("audit", omega, wavelength)
    if polarization is not None and not isinstance(polarization, Polarization):
        raise TypeError(
            f"argument 'polarization': '{type(polarization).__qualname__}' object cannot be "
            "converted to 'Polarization'"
        )
    member = Polarization.TM if polarization == Polarization.TM else Polarization.TE
    betas, indices = _native.guided_modes(stack, omega_value, member, _max_modes(max_modes))
    searched = _native.search_modes(stack, omega_value, member)
    search_betas = [n * omega_value for n in searched]
    largest = max([abs(beta) for beta in betas[:1] + search_betas[:1]], default=0.0)
    tolerance = match_tolerance(largest)
    pairs = _pair(betas, search_betas, tolerance)
    guided = tuple(
        AuditedMode(
            g,
            beta,
            neff,
            pairs.get(g),
            searched[pairs[g]] if g in pairs else None,
        )
        for g, (beta, neff) in enumerate(zip(betas, indices))
    )
    paired = set(pairs.values())
    unpaired = [s for s in range(len(searched)) if s not in paired]
    repeats = _repeats(betas, {s: search_betas[s] for s in unpaired}, tolerance)
    spurious = tuple(SpuriousResult(s, searched[s]) for s in unpaired if s not in repeats)
    repeated = tuple(RepeatedResult(s, searched[s], repeats[s]) for s in unpaired if s in repeats)
    return Audit(omega_value, member, guided, spurious, tolerance, repeated)
