"""The tests that use NumPy, and with it tqdm and Dask (tools/sanitize.sh runs
them in a process of their own)."""
try:
    import tqdm
except ImportError:
    pass
else:
    # A progress bar starts tqdm's monitor thread, which would still be
    # waiting when the process ends; under the leak checker, the objects that
    # only its frames hold would show as leaks. The tests need no monitor.
    tqdm.tqdm.monitor_interval = 0
