"""The tasks of a sweep on a Dask cluster: which client, and running them."""
from __future__ import annotations

import contextlib
import platform
from typing import Any, Callable, Iterator, Sequence

#: Every service of a cluster that ``sweep(dask=True)`` starts (scheduler,
#: workers, their nannies and the dashboard) listens on this address only.
LOCAL_HOST = "127.0.0.1"


def _distributed() -> Any:
    try:
        import distributed
    except ModuleNotFoundError as missing:
        if missing.name != "distributed":
            raise
        if platform.python_implementation() != "CPython":
            raise ImportError(
                "sweep(..., dask=...) needs CPython: Dask's distributed scheduler does not start "
                f"under {platform.python_implementation()} (it hooks gc.callbacks); sweep without "
                "dask here, or run the sweep under CPython"
            ) from missing
        raise ImportError(
            "sweep(..., dask=...) needs Dask's distributed scheduler: pip install 'ondulo[dask]'"
        ) from missing
    return distributed


@contextlib.contextmanager
def client_for(dask: object) -> Iterator[Any]:
    """The client that ``dask`` names: a ``distributed.Client`` as it is,
    ``True`` for a new local cluster (every service on 127.0.0.1, the
    dashboard on a free port), a string for the scheduler at that address.
    A cluster or client made here is closed on the way out."""
    distributed = _distributed()
    if isinstance(dask, distributed.Client):
        yield dask
    elif dask is True:
        with distributed.LocalCluster(
            host=LOCAL_HOST, dashboard_address=f"{LOCAL_HOST}:0"
        ) as cluster, distributed.Client(
            cluster
        ) as client:
            yield client
    elif isinstance(dask, str):
        with distributed.Client(dask) as client:
            yield client
    else:
        raise TypeError(
            "argument 'dask': expected None, False, True, a scheduler address or a "
            f"distributed.Client, not '{type(dask).__qualname__}'"
        )


def thread_count(client: Any) -> int:
    """How many tasks the cluster runs at once."""
    workers = client.scheduler_info().get("workers", {})
    return max(1, sum(int(worker.get("nthreads", 1)) for worker in workers.values()))


def submit_each(
    client: Any, function: Callable[..., Any], tasks: Sequence[tuple[Any, ...]]
) -> list[Any]:
    """Submits ``function(*task)`` for every task; the futures, in order,
    which later tasks can take as arguments."""
    return [client.submit(function, *task, pure=False) for task in tasks]


def run(
    client: Any,
    function: Callable[..., Any],
    tasks: Sequence[tuple[Any, ...]],
    done: Callable[[int, Any], None],
) -> None:
    """Runs ``function(*task)`` for every task on the cluster and calls
    ``done(index, result)`` as each one finishes. The first failure is
    raised, and the tasks still running are cancelled."""
    if not tasks:
        return
    distributed = _distributed()
    futures = client.map(function, *zip(*tasks), pure=False)
    position = {future.key: index for index, future in enumerate(futures)}
    try:
        for future in distributed.as_completed(futures):
            done(position[future.key], future.result())
    finally:
        client.cancel(futures)
