"""The progress bar of a long sweep: tqdm's, when it is installed."""
from __future__ import annotations

import contextlib
import importlib
from typing import Callable, Iterator, Optional

#: With ``progress=None``, the bar appears once a sweep has run this long.
LONG_SWEEP_SECONDS = 2.0


def _ignore(points: int) -> None:
    pass


@contextlib.contextmanager
def progress_bar(total: int, progress: Optional[bool]) -> Iterator[Callable[[int], None]]:
    """Yields the function that reports points done.

    ``progress=False``: no bar. ``None``: tqdm's bar, if tqdm is installed,
    shown only once the sweep has run for ``LONG_SWEEP_SECONDS``. ``True``:
    the bar from the start; ImportError without tqdm.
    """
    if progress is False:
        yield _ignore
        return
    try:
        # Imported by name: tqdm ships no type information of its own.
        tqdm = importlib.import_module("tqdm.auto").tqdm
    except ImportError as missing:
        if progress:
            raise ImportError(
                "sweep(..., progress=True) needs tqdm: pip install 'ondulo[progress]'"
            ) from missing
        yield _ignore
        return
    delay = 0.0 if progress else LONG_SWEEP_SECONDS
    with tqdm(total=total, unit="point", desc="sweep", delay=delay) as bar:
        yield bar.update
