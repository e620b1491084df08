"""Modes of lossy stacks and leaky modes across a sweep, followed by continuity.

A sweep of the complex search (a lossy stack, ``kinds=`` or ``region=``)
has no mode order to index its modes by: a leaky mode has no count of field
zeros that survives its loss, and plasmons have none at all. Each mode gets
a label instead, which follows it from point to point along the grid.

**The rule.** Along each axis of the grid, the modes at one point are
matched to those at the point before by a cost per pair,

    cost = (1 - S) + NEFF_WEIGHT * min(|neff_next - neff_predicted|,
                                       |neff_next - neff_before|) / |neff_before|,

S the overlap of the two field profiles (below), ``neff_before`` the mode's
neff at the point before and ``neff_predicted`` its neff carried on in a
straight line from the two points before (the point before alone at the
start of a line, or along an axis of text). The guess only lowers a cost:
it keeps two straight curves that cross apart, and a curve that bends
costs no more than without it.
The assignment of least total cost is taken (the Hungarian method, exact),
and a pair whose cost exceeds MAX_COST is no match. A mode that is not
matched starts a new label; a label that finds no mode ends there (NaN from
that point on along the line: the mode left the region or was lost). So two
modes whose neff curves cross keep their labels as long as their fields
tell them apart or their curves are straight across the crossing.

When a match is in doubt (the best pair of a mode costs more than
DOUBT_COST, or a second pair costs within DOUBT_MARGIN of it) and the axis
holds numbers, the step is halved: the modes are solved at the middle and
matched in two steps, down to REFINE_DEPTH halvings.

**The overlap.** Two guided modes are compared by the product of the
reciprocity form, P_ab = int (Ex_a Hy_b - Ey_a Hx_b) dx, without complex
conjugates: it is the form in which the modes of one lossy stack are
orthogonal, so two distinct modes of neighbouring stacks give nearly 0
however lossy, where the conjugated product of two plasmons or two
absorbing supermodes need not. S = sqrt(|P_ab P_ba / (P_aa P_bb)|), capped
at 1: 1 for the same field, whatever its normalisation. A leaky mode has
no such integral (its field grows without bound in a medium it leaks into),
and P_aa may vanish for it over any finite window, so a pair with a leaky
mode is compared by the conjugated overlap of the principal fields (Ey for
TE, Hy for TM) over the inner layers and half a wavelength either side,
|int u_a* u_b dx| / (|u_a| |u_b|), which Cauchy-Schwarz bounds by 1 and is 1
only for proportional profiles. A mode whose field cannot be evaluated
(amplitudes that overflow across a very thick absorbing layer) counts
UNKNOWN_OVERLAP with every other, and is matched on its neff.

Both are sums over samples on the union of the two stacks' interfaces (a
midpoint rule: INNER_SAMPLES per piece, OUTER_SAMPLES over each outer
margin of eight decay lengths of the slowest guided tail), computed for all
pairs of modes at once as matrix products. Positions count from each
stack's first interface, so a layer whose thickness is swept moves what
lies after it: steps should be small against the fields' features there,
or the stack written with the swept layer last.

**Limits.** The fields must tell modes apart, or their neff must move
smoothly: two modes degenerate in neff with fields that mix between the
points (an anti-crossing narrower than the step, with no numeric axis to
halve) can swap labels. A mode that leaves the region and comes back gets
a new label. Labels are given along the first axis from the grid's first
point, then along each further axis from the points already labelled, so
on a grid of several axes a label is continuous along every line of each
axis, and its identity between lines rests on the line of the axes before.
"""
from __future__ import annotations

import inspect
from typing import TYPE_CHECKING, Any, Callable, Dict, List, Optional, Sequence, Tuple

from ondulo import Polarization

from .material_base import collected_range_warnings

if TYPE_CHECKING:
    import numpy as np
    from numpy.typing import NDArray

#: The kinds as numbers, for the quantity ``kind``.
KIND_CODES: Dict[str, float] = {"guided": 0.0, "leaky": 1.0}

#: What a sweep of the complex search gives beside the modes' own quantities.
SEARCH_QUANTITIES: Dict[str, Dict[str, str]] = {
    "kind": {"long_name": "kind of the mode: 0 guided, 1 leaky", "units": "1"},
    "kind_changed": {"long_name": "1 where the mode's kind differs from its kind at the point "
                                  "it was followed from, 0 elsewhere", "units": "1"},
    "zeros_in_region": {"long_name": "zeros of the dispersion function counted in the point's "
                                     "region (the same for every mode of the point)", "units": "1"},
    "region_bounded": {"long_name": "1 when the point's region holds every mode, 0 when it rests "
                                    "on no bound (the same for every mode of the point)",
                       "units": "1"},
}

NEFF_WEIGHT = 5.0
MAX_COST = 0.9
DOUBT_COST = 0.35
DOUBT_MARGIN = 0.15
REFINE_DEPTH = 3
UNKNOWN_OVERLAP = 0.5
INNER_SAMPLES = 32
OUTER_SAMPLES = 96


def search_columns(count: int, quantities: Sequence[str]) -> Dict[str, List[float]]:
    """The search's quantities for ``count`` guided modes of the real method:
    guided, no change of kind, every mode counted, a bounded region."""
    values = {"kind": 0.0, "kind_changed": 0.0, "zeros_in_region": float(count),
              "region_bounded": 1.0}
    return {name: [value] * count for name, value in values.items() if name in quantities}


def wants_search(stack: Any, wavelength: float, kinds: Optional[Tuple[str, ...]],
                 region: Any) -> bool:
    """Whether a point takes the complex search: ``kinds`` or ``region`` given,
    or a stack with a complex index at this wavelength."""
    if kinds is not None or region is not None:
        return True
    if not stack.has_materials:
        return bool(stack.lossy)
    # The solve that follows resolves the stack again and gives its range
    # warnings; this look must not give them twice.
    with collected_range_warnings():
        return bool(stack.at(wavelength).lossy)


def region_at(region: Any, names: Sequence[str], parameters: Sequence[Any],
              wavelength: float) -> Any:
    """The region of one point: ``region`` itself, or, when it is callable,
    its value for the point's parameters by name (and ``wavelength`` when it
    takes one): those of the parameters it has, all of them for ``**``."""
    if not callable(region):
        return region
    values = dict(zip(names, parameters))
    values["wavelength"] = wavelength
    try:
        accepted = inspect.signature(region).parameters
    except (TypeError, ValueError):
        return region(**values)
    if any(p.kind is p.VAR_KEYWORD for p in accepted.values()):
        return region(**values)
    return region(**{name: value for name, value in values.items() if name in accepted})


def search_point(stack: Any, wavelength: float, polarization: int,
                 kinds: Optional[Tuple[str, ...]], region: Any) -> List[Any]:
    """The modes of one point by ``find_modes`` (its list, with the count)."""
    from .mode import find_modes

    member = Polarization.TM if polarization else Polarization.TE
    options: Dict[str, Any] = {}
    if kinds is not None:
        options["kinds"] = kinds
    if region is not None:
        options["region"] = region
    return find_modes(stack, wavelength=wavelength, polarization=member, **options)


# ---------------------------------------------------------------- overlaps


def _interfaces(stack: Any) -> "NDArray[np.float64]":
    import numpy as np

    inner = [float(d) for _, d in stack.layers[1:-1]]
    return np.concatenate(([0.0], np.cumsum(inner)))


def _tail_length(modes: Sequence[Any], side: int) -> float:
    """The longest decay length of the guided modes' fields into one outer
    medium (0 when none is guided)."""
    import numpy as np

    longest = 0.0
    for mode in modes:
        if mode.kind != "guided":
            continue
        n = complex(mode.stack.layers[side][0])
        g = np.sqrt(complex(mode.neff) ** 2 - n * n)
        if g.real > 0.0:
            longest = max(longest, 1.0 / (mode.omega * g.real))
    return longest


def _samples(breaks: "NDArray[np.float64]", left: float,
             right: float) -> Tuple["NDArray[np.float64]", "NDArray[np.float64]"]:
    """Midpoints and their widths: INNER_SAMPLES per piece between the
    breaks, OUTER_SAMPLES over each outer margin."""
    import numpy as np

    edges = np.concatenate(([breaks[0] - left], breaks, [breaks[-1] + right]))
    counts = np.full(edges.size - 1, INNER_SAMPLES, dtype=np.int64)
    counts[0] = counts[-1] = OUTER_SAMPLES
    widths = np.repeat(np.diff(edges) / counts, counts)
    first = np.repeat(np.cumsum(counts) - counts, counts)
    index = np.arange(int(counts.sum())) - first
    x = np.repeat(edges[:-1], counts) + (index + 0.5) * widths
    return x, widths


def _field_matrices(modes: Sequence[Any], x: "NDArray[np.float64]", window: Tuple[float, float]
                    ) -> Tuple[Tuple["NDArray[np.complex128]", ...], "NDArray[np.bool_]"]:
    """Ex, Ey, Hx, Hy and the principal field of every mode at ``x``, one row
    per mode; a leaky mode's rows are zero outside ``window``, where its
    field grows. And which modes have no field (amplitudes that overflow
    across a very thick absorbing layer): their rows are zero."""
    import numpy as np

    count = len(modes)
    rows = [np.zeros((count, x.size), dtype=np.complex128) for _ in range(5)]
    missing = np.zeros(count, dtype=bool)
    inside = (x >= window[0]) & (x <= window[1])
    for i, mode in enumerate(modes):
        leaky = mode.kind != "guided"
        try:
            field = mode.fields(x[inside] if leaky else x)
        except ValueError:
            missing[i] = True
            continue
        place = inside if leaky else slice(None)
        principal = field.Hy if int(mode.polarization) == 1 else field.Ey
        for row, values in zip(rows, (field.Ex, field.Ey, field.Hx, field.Hy, principal)):
            row[i, place] = values
    return tuple(rows), missing


def overlaps(first: Sequence[Any], second: Sequence[Any]) -> "NDArray[np.float64]":
    """S for every pair of a mode of ``first`` (rows) and one of ``second``
    (columns), two lists of modes of one polarization at neighbouring
    points: the reciprocity overlap for two guided modes, the conjugated
    overlap of the principal fields when one is leaky (see the module)."""
    import numpy as np

    if not first or not second:
        return np.zeros((len(first), len(second)))
    stack_a, stack_b = first[0].stack, second[0].stack
    breaks = np.unique(np.concatenate((_interfaces(stack_a), _interfaces(stack_b))))
    wavelength = max(first[0].wavelength, second[0].wavelength)
    margins = []
    for side in (0, -1):
        tail = max(_tail_length(first, side), _tail_length(second, side))
        margins.append(min(max(8.0 * tail, 0.5 * wavelength), 40.0 * wavelength))
    x, w = _samples(breaks, margins[0], margins[1])
    window = (breaks[0] - 0.5 * wavelength, breaks[-1] + 0.5 * wavelength)
    (ex_a, ey_a, hx_a, hy_a, u_a), missing_a = _field_matrices(first, x, window)
    (ex_b, ey_b, hx_b, hy_b, u_b), missing_b = _field_matrices(second, x, window)
    with np.errstate(all="ignore"):
        p_ab = (ex_a * w) @ hy_b.T - (ey_a * w) @ hx_b.T
        p_ba = (ex_b * w) @ hy_a.T - (ey_b * w) @ hx_a.T
        p_aa = np.sum(w * (ex_a * hy_a - ey_a * hx_a), axis=1)
        p_bb = np.sum(w * (ex_b * hy_b - ey_b * hx_b), axis=1)
        reciprocity = np.sqrt(np.abs(p_ab * p_ba.T) / np.abs(p_aa[:, None] * p_bb[None, :]))
        norm_a = np.sum(w * np.abs(u_a) ** 2, axis=1)
        norm_b = np.sum(w * np.abs(u_b) ** 2, axis=1)
        conjugated = np.abs((np.conj(u_a) * w) @ u_b.T) / np.sqrt(norm_a[:, None] * norm_b[None, :])
    guided_a = np.array([mode.kind == "guided" for mode in first])
    guided_b = np.array([mode.kind == "guided" for mode in second])
    both = guided_a[:, None] & guided_b[None, :]
    similarity = np.where(both, reciprocity, conjugated)
    # a mode without a field is matched on its neff, its overlap unknown
    similarity[missing_a, :] = UNKNOWN_OVERLAP
    similarity[:, missing_b] = UNKNOWN_OVERLAP
    result: NDArray[np.float64] = np.clip(np.nan_to_num(similarity, nan=0.0, posinf=0.0), 0.0, 1.0)
    return result


# -------------------------------------------------------------- assignment


def assignment(cost: "NDArray[np.float64]") -> List[Tuple[int, int]]:
    """The pairs (row, column) of least total cost, one per row or column,
    whichever are fewer: the Hungarian method with potentials, exact."""
    import numpy as np

    rows, columns = cost.shape
    if rows == 0 or columns == 0:
        return []
    transposed = rows > columns
    matrix = cost.T if transposed else cost
    n, m = matrix.shape
    big = float(np.max(matrix)) + 1.0
    u = [0.0] * (n + 1)
    v = [0.0] * (m + 1)
    owner = [0] * (m + 1)  # owner[j]: the row (1-based) holding column j
    way = [0] * (m + 1)
    values = matrix.tolist()
    for i in range(1, n + 1):
        owner[0] = i
        j0 = 0
        least = [big * (n + 1)] * (m + 1)
        used = [False] * (m + 1)
        while True:
            used[j0] = True
            i0, delta, j1 = owner[j0], big * (n + 1), 0
            for j in range(1, m + 1):
                if not used[j]:
                    current = values[i0 - 1][j - 1] - u[i0] - v[j]
                    if current < least[j]:
                        least[j], way[j] = current, j0
                    if least[j] < delta:
                        delta, j1 = least[j], j
            for j in range(m + 1):
                if used[j]:
                    u[owner[j]] += delta
                    v[j] -= delta
                else:
                    least[j] -= delta
            j0 = j1
            if owner[j0] == 0:
                break
        while j0:
            j1 = way[j0]
            owner[j0] = owner[j1]
            j0 = j1
    pairs = [(owner[j] - 1, j - 1) for j in range(1, m + 1) if owner[j]]
    if transposed:
        pairs = [(column, row) for row, column in pairs]
    return sorted(pairs)


def _costs(first: Sequence[Any], second: Sequence[Any],
           predicted: Sequence[complex]) -> "NDArray[np.float64]":
    import numpy as np

    similarity = overlaps(first, second)
    before = np.array([complex(mode.neff) for mode in first], dtype=np.complex128)
    guess = np.array(predicted, dtype=np.complex128)
    found = np.array([complex(mode.neff) for mode in second], dtype=np.complex128)
    scale = np.maximum(np.abs(before), 1e-300)
    # the guess only helps: a curve that bends does not make the true
    # continuation cost more than it does from the point before
    step = np.minimum(np.abs(found[None, :] - guess[:, None]),
                      np.abs(found[None, :] - before[:, None])) / scale[:, None]
    return (1.0 - similarity) + NEFF_WEIGHT * step


def _in_doubt(cost: "NDArray[np.float64]", pairs: Sequence[Tuple[int, int]]) -> bool:
    for row, column in pairs:
        chosen = cost[row, column]
        if chosen > DOUBT_COST:
            return True
        others = [cost[row, j] for j in range(cost.shape[1]) if j != column]
        others += [cost[i, column] for i in range(cost.shape[0]) if i != row]
        if others and min(others) - chosen < DOUBT_MARGIN:
            return True
    return False


#: Solves the modes part of the way along a step: ``between(fraction)``,
#: fraction in (0, 1) from the point before to the next, or None when the
#: axis cannot be divided.
Between = Optional[Callable[[float], Optional[Sequence[Any]]]]


def match(first: Sequence[Any], second: Sequence[Any], predicted: Sequence[complex],
          between: Between = None, span: Tuple[float, float] = (0.0, 1.0),
          depth: int = 0) -> Dict[int, int]:
    """Which mode of ``second`` continues each mode of ``first`` (by index):
    the assignment of least cost, pairs above MAX_COST dropped; a match in
    doubt is taken in two halves of the step when ``between`` can solve the
    middle."""
    cost = _costs(first, second, predicted)
    pairs = assignment(cost)
    if between is not None and depth < REFINE_DEPTH and _in_doubt(cost, pairs):
        middle = 0.5 * (span[0] + span[1])
        halfway = between(middle)
        if halfway is not None:
            halved = [complex(mode.neff) + 0.5 * (guess - complex(mode.neff))
                      for mode, guess in zip(first, predicted)]
            to_middle = match(first, halfway, halved, between, (span[0], middle), depth + 1)
            onward = [complex(mode.neff) for mode in halfway]
            from_middle = match(halfway, second, onward, between, (middle, span[1]), depth + 1)
            return {a: from_middle[m] for a, m in to_middle.items() if m in from_middle}
    return {row: column for row, column in pairs if cost[row, column] <= MAX_COST}


# ---------------------------------------------------------------- labelling


class Tracks:
    """Labels of the modes at every point of one polarization's grid:
    ``labels[point][i]`` is the label of mode i of that point (points as
    index tuples), ``changed[point][i]`` whether its kind differs from the
    one at the point it was followed from; ``count`` labels in all."""

    def __init__(self) -> None:
        self.labels: Dict[Tuple[int, ...], List[int]] = {}
        self.changed: Dict[Tuple[int, ...], List[bool]] = {}
        self.count = 0

    def new_labels(self, number: int) -> List[int]:
        start = self.count
        self.count += number
        return list(range(start, self.count))


def _predicted(modes_before: Sequence[Any], labels_before: Sequence[int],
               earlier: Optional[Tuple[Sequence[Any], Sequence[int]]], ratio: float) -> List[complex]:
    """Each mode's neff carried on in a straight line from the point before
    and the one before that (``ratio`` = step ahead over step behind)."""
    previous = {}
    if earlier is not None:
        previous = {label: complex(mode.neff) for mode, label in zip(*earlier)}
    guesses = []
    for mode, label in zip(modes_before, labels_before):
        value = complex(mode.neff)
        if label in previous:
            value += (value - previous[label]) * ratio
        guesses.append(value)
    return guesses


def track(modes: Callable[[Tuple[int, ...]], Sequence[Any]], shape: Tuple[int, ...],
          axes: Sequence[Optional["NDArray[np.float64]"]],
          between: Optional[Callable[[Tuple[int, ...], Tuple[int, ...], float],
                                     Optional[Sequence[Any]]]] = None) -> Tracks:
    """Labels over a grid of ``shape``: ``modes(point)`` lists the modes at a
    point; ``axes[k]`` holds axis k's coordinates as numbers, or None when
    they are text (no straight-line guess, no halving);
    ``between(point, next_point, fraction)`` solves the modes part of the way
    between two neighbours along an axis of numbers."""
    import itertools

    tracks = Tracks()
    if not shape or 0 in shape:
        return tracks
    origin = (0,) * len(shape)
    tracks.labels[origin] = tracks.new_labels(len(modes(origin)))
    tracks.changed[origin] = [False] * len(tracks.labels[origin])
    for axis, size in enumerate(shape):
        coordinates = axes[axis]
        for lead in itertools.product(*(range(n) for n in shape[:axis])):
            rest = (0,) * (len(shape) - axis - 1)
            earlier: Optional[Tuple[Sequence[Any], Sequence[int]]] = None
            for index in range(1, size):
                before = lead + (index - 1,) + rest
                point = lead + (index,) + rest
                first, second = modes(before), modes(point)
                ratio = 0.0
                if coordinates is not None and index >= 2 and earlier is not None:
                    behind = float(coordinates[index - 1] - coordinates[index - 2])
                    ratio = float(coordinates[index] - coordinates[index - 1]) / behind if behind else 0.0
                predicted = _predicted(first, tracks.labels[before], earlier, ratio)
                halve = None
                if between is not None and coordinates is not None:
                    halve = (lambda fraction, a=before, b=point: between(a, b, fraction))
                found = match(first, second, predicted, halve)
                labels = [-1] * len(second)
                changed = [False] * len(second)
                for a, b in found.items():
                    labels[b] = tracks.labels[before][a]
                    changed[b] = first[a].kind != second[b].kind
                fresh = iter(tracks.new_labels(labels.count(-1)))
                labels = [label if label >= 0 else next(fresh) for label in labels]
                tracks.labels[point], tracks.changed[point] = labels, changed
                earlier = (first, tracks.labels[before])
    return tracks


# ----------------------------------------------------------------- results


#: Quantities that are complex for the modes of a lossy stack.
COMPLEX_QUANTITIES = ("neff", "beta", "beta2", "beta3", "D", "dneff_dT")


def _quantity(mode: Any, name: str) -> Any:
    """One quantity of one mode; NaN for what a leaky mode does not have."""
    if name == "neff":
        return complex(mode.neff)
    if name == "beta":
        return complex(mode.beta)
    if name == "kind":
        return KIND_CODES.get(mode.kind, float("nan"))
    if mode.kind != "guided":
        return float("nan")
    if name == "group_index":
        return float(mode.group_index())
    if name in ("beta2", "beta3", "D"):
        return complex(getattr(mode.dispersion(), name))
    if name == "dneff_dT":
        return complex(mode.dneff_dT())
    raise KeyError(name)


def tracked_data(quantities: Sequence[str], lists: Sequence[Sequence[Sequence[Any]]],
                 lead: Tuple[int, ...], axes: Sequence[Optional["NDArray[np.float64]"]],
                 between: Optional[Callable[[int, Tuple[int, ...], Tuple[int, ...], float],
                                            Optional[Sequence[Any]]]] = None,
                 where_text: Optional[Callable[[int, int], str]] = None,
                 ) -> Tuple[Dict[str, "NDArray[Any]"], int]:
    """The quantities over (polarization, *lead, label) and the number of
    labels: ``lists[flat][p]`` is the list ``find_modes`` gave at point
    ``flat`` (in C order over ``lead``) for polarization p. A mode's
    quantity that cannot be computed raises with ``where_text(flat, p)``
    (the point) before its message."""
    import numpy as np

    from .sweep_tasks import with_context

    polarizations = len(lists[0]) if lists else 0
    all_tracks = []
    for p in range(polarizations):
        def modes_at(point: Tuple[int, ...], p: int = p) -> Sequence[Any]:
            return lists[int(np.ravel_multi_index(point, lead))][p]

        halve = None
        if between is not None:
            halve = (lambda a, b, fraction, p=p: between(p, a, b, fraction))
        all_tracks.append(track(modes_at, lead, axes, halve))
    count = max((t.count for t in all_tracks), default=0)
    shape = (polarizations,) + lead + (count,)
    data: Dict[str, NDArray[Any]] = {}
    for name in quantities:
        complex_values = name in COMPLEX_QUANTITIES
        data[name] = np.full(shape, np.nan, dtype=np.complex128 if complex_values else np.float64)
    for p, tracks in enumerate(all_tracks):
        for flat, per_polarization in enumerate(lists):
            point = tuple(int(i) for i in np.unravel_index(flat, lead))
            found: Any = per_polarization[p]
            labels = tracks.labels.get(point, [])
            where = (p,) + point
            for name in quantities:
                if name == "zeros_in_region":
                    data[name][where] = float(found.zeros_in_region)
                elif name == "region_bounded":
                    data[name][where] = 1.0 if found.region_bounded else 0.0
                elif name == "kind_changed":
                    data[name][where + (np.array(labels, dtype=np.int64),)] = \
                        np.array(tracks.changed.get(point, []), dtype=np.float64)
                else:
                    for mode, label in zip(found, labels):
                        try:
                            data[name][where + (label,)] = _quantity(mode, name)
                        except (ValueError, TypeError, ArithmeticError) as error:
                            if where_text is None:
                                raise
                            raise with_context(error, where_text(flat, p)) from error
    return data, count
