"""Every Python code block of README.md and docs/*.md runs as written: the
blocks of one document in order, in one namespace (later blocks use what
earlier ones defined), in a folder of their own that holds the two database
files docs/materials.md opens. Blocks in doctest form (>>>) are checked as
doctests. A block that needs what this interpreter lacks (Dask under PyPy,
xarray and netCDF4), or Dask's worker processes under the sanitizers, is
named and skipped with the rest of its document."""
import doctest
import importlib.util
import pathlib
import platform
import re
import textwrap
import warnings

import pytest
from process_memory import under_address_sanitizer

ROOT = pathlib.Path(__file__).resolve().parents[3]
DOCUMENTS = [ROOT / "README.md"] + sorted((ROOT / "docs").glob("*.md"))
BLOCK = re.compile(r"^([ \t]*)```python\n(.*?)^\1```", re.S | re.M)

# A silica formula (Sellmeier, Malitson's coefficients) and a table of a
# film, in the database's layout, where docs/materials.md opens them.
SILICA = """\
REFERENCES: "I. H. Malitson, J. Opt. Soc. Am. 55, 1205 (1965)"
DATA:
  - type: formula 1
    wavelength_range: 0.21 6.7
    coefficients: 0 0.6961663 0.0684043 0.4079426 0.1162414 0.8974794 9.896161
"""
FILM = """\
DATA:
  - type: tabulated nk
    data: |
        0.5 2.05 0.001
        1.0 2.00 0.0005
        1.5 1.99 0.0002
        2.0 1.98 0.0001
"""


def blocks(document):
    text = document.read_text(encoding="utf-8")
    return [textwrap.dedent(match.group(2)) for match in BLOCK.finditer(text)]


def missing_extra(code):
    """What this interpreter lacks to run `code`, or None."""
    if "dask=" in code and (platform.python_implementation() == "PyPy"
                            or importlib.util.find_spec("distributed") is None):
        return "Dask's scheduler (it does not start under PyPy 3.9)"
    if "dask=True" in code and under_address_sanitizer():
        return "Dask's worker processes, left to the plain runs under the sanitizers"
    if ".nc" in code and (importlib.util.find_spec("xarray") is None
                          or importlib.util.find_spec("netCDF4") is None):
        return "xarray and netCDF4"
    return None


@pytest.mark.parametrize("document", [d for d in DOCUMENTS if blocks(d)],
                         ids=lambda d: d.relative_to(ROOT).as_posix())
def test_every_code_block_runs_as_written(document, tmp_path, monkeypatch):
    pytest.importorskip("matplotlib")
    import matplotlib

    matplotlib.use("Agg")
    monkeypatch.chdir(tmp_path)
    database = tmp_path / "refractiveindex" / "data" / "main" / "SiO2"
    database.mkdir(parents=True)
    (database / "Malitson.yml").write_text(SILICA)
    (tmp_path / "my_film.yml").write_text(FILM)
    namespace = {"__name__": "__main__"}
    # A block may set warning filters for the rest of its document.
    with warnings.catch_warnings():
        run_blocks(document, namespace)


def run_blocks(document, namespace):
    for number, code in enumerate(blocks(document)):
        lacking = missing_extra(code)
        if lacking:
            pytest.skip(f"block {number} needs {lacking}")
        if code.lstrip().startswith(">>>"):
            test = doctest.DocTestParser().get_doctest(code, namespace, f"block {number}", str(document), 0)
            runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS | doctest.NORMALIZE_WHITESPACE)
            runner.run(test, clear_globs=False)
            assert runner.failures == 0, f"{document.name}, block {number}: the doctest fails"
        else:
            exec(compile(code, f"{document.name}, block {number}", "exec"), namespace)
