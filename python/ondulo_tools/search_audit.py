"""Which guided modes the effective-index search of ``MultiLayer.neff`` finds."""
from __future__ import annotations

import bisect
from dataclasses import dataclass
from typing import NamedTuple, Optional, SupportsFloat

from ondulo import Polarization

from . import _native
from .stack_types import StackLike

#: Search results and guided modes are paired when their propagation
#: constants differ by at most this much (in the unit of ``omega``): four
#: steps of the search's finest grid, whose result lies within about one step
#: of the mode it found.
MATCH_TOLERANCE_BETA = 4e-9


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
        return not self.spurious and all(mode.search_number == mode.number for mode in self.found)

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
        searched = len(self.found) + len(self.spurious)
        lines = [
            f"Audit({name}, omega={self.omega!r}): {len(self.guided)} guided modes, "
            f"the search gives {searched}: {len(self.found)} found, {len(self.missed)} missed, "
            f"{len(self.spurious)} spurious",
            self._verdict(),
        ]
        if self.guided or self.spurious:
            lines.append(f"{'mode':>6}  {'neff':<18}  {'beta':<18}  {'neff(mode=m)':>12}")
        for mode in self.guided:
            found = "missed" if mode.search_number is None else f"m={mode.search_number}"
            lines.append(f"{mode.number:>6}  {mode.neff:<18.15f}  {mode.beta:<18.15f}  {found:>12}")
        for result in self.spurious:
            lines.append(
                f"{'-':>6}  {result.neff:<18.15f}  {'':<18}  {'m=' + str(result.search_number):>12}"
                "  spurious"
            )
        return "\n".join(lines)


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
    layers: StackLike, omega: SupportsFloat, polarization: Optional[Polarization] = None
) -> Audit:
    """Compare every guided mode with what ``MultiLayer.neff`` finds.

    Runs ``guided_modes`` and one effective-index search (``search_modes``)
    and pairs their results. The report's ``repr`` is a small table; ``ok``
    says whether the search finds every guided mode under its own number,
    ``numbering_agrees`` whether ``neff(..., mode=m)`` means the m-th guided
    mode for every m it accepts, ``missed`` and ``spurious`` list the rest.

    Raises:
        TypeError: as ``search_modes``.
        ValueError: a stack ``guided_modes`` cannot treat.
        InternalError: a stack the search cannot treat.

    >>> import math
    >>> report = audit([(1.0, 1), (3.47, 5.0), (1.444, 1)], 2 * math.pi / 1.55, Polarization.TM)
    >>> report.ok, [mode.number for mode in report.missed], report.guided[1].search_number
    (False, [0], 0)
    """
    betas, indices = _native.guided_modes(layers, omega, polarization)
    searched = _native.search_modes(layers, omega, polarization)
    omega_value = float(omega)
    tolerance = MATCH_TOLERANCE_BETA
    pairs = _pair(betas, [n * omega_value for n in searched], tolerance)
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
    spurious = tuple(
        SpuriousResult(s, neff) for s, neff in enumerate(searched) if s not in paired
    )
    return Audit(
        omega_value,
        Polarization.TM if polarization == Polarization.TM else Polarization.TE,
        guided,
        spurious,
        tolerance,
    )
