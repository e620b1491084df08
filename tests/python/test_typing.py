"""Type information: the stub-only package that type checkers and editors read."""
import ast
import doctest
import io
import os
import platform
import re
import subprocess
import sys
from pathlib import Path

import pytest

import ondulo

ROOT = Path(__file__).resolve().parents[2]
SOURCE_STUBS = ROOT / "stubs" / "ondulo-stubs"
INSTALLED_STUBS = Path(ondulo.__file__).parent / "ondulo-stubs"

mypy_only = pytest.mark.skipif(
    platform.python_implementation() != "CPython", reason="mypy is installed and run under CPython only"
)
# The mypy runs share one cache, in which NumPy's stubs and the packages that
# the companion imports are analysed once; under pytest-xdist they run in one
# process (--dist loadgroup), which holds that cache.
mypy_runs = pytest.mark.xdist_group("mypy")


@pytest.fixture(scope="module")
def mypy_cache(tmp_path_factory):
    return tmp_path_factory.mktemp("mypy-cache")


def stub_tree():
    return ast.parse((SOURCE_STUBS / "__init__.pyi").read_text(encoding="utf-8"))


def test_the_stubs_are_installed_as_a_stub_only_package_beside_the_module():
    # A .pyi beside a single-module extension is not read by type checkers;
    # they look for the package ondulo-stubs in the same site directory.
    assert sorted(path.name for path in INSTALLED_STUBS.iterdir()) == ["__init__.pyi"]
    assert (INSTALLED_STUBS / "__init__.pyi").read_bytes() == (SOURCE_STUBS / "__init__.pyi").read_bytes()


def test_every_class_method_and_property_has_a_docstring_for_the_editor():
    tree = stub_tree()
    assert ast.get_docstring(tree)
    classes = [node for node in tree.body if isinstance(node, ast.ClassDef)]
    assert [node.name for node in classes] == ondulo.__all__
    undocumented = []
    for cls in classes:
        if not ast.get_docstring(cls):
            undocumented.append(cls.name)
        for node in cls.body:
            is_setter = isinstance(node, ast.FunctionDef) and any(
                isinstance(d, ast.Attribute) and d.attr == "setter" for d in node.decorator_list
            )
            if isinstance(node, ast.FunctionDef) and not is_setter and not ast.get_docstring(node):
                undocumented.append(f"{cls.name}.{node.name}")
    assert undocumented == []


def test_the_examples_in_the_docstrings_hold():
    parser = doctest.DocTestParser()
    report = io.StringIO()
    runner = doctest.DocTestRunner(optionflags=doctest.NORMALIZE_WHITESPACE)
    for node in ast.walk(stub_tree()):
        if not isinstance(node, (ast.Module, ast.ClassDef, ast.FunctionDef)):
            continue
        text = ast.get_docstring(node)
        if text:
            name = getattr(node, "name", "ondulo")
            test = parser.get_doctest(text, dict(vars(ondulo)), name, "__init__.pyi", getattr(node, "lineno", 0))
            runner.run(test, out=report.write)
    results = runner.summarize(verbose=False)
    assert results.attempted >= 10
    assert results.failed == 0, report.getvalue()


# Lines of a script that uses the module, each with the error that
# `mypy --strict` must report on it (its code and a piece of its message), or
# None where it must accept the line.
SCRIPT = [
    ("import math", None),
    ("from fractions import Fraction", None),
    ("from typing import assert_type", None),
    ("import ondulo", None),
    ("from ondulo import BackEnd, FieldData, IndexData, Layer, MultiLayer, Polarization", None),
    ("stack = MultiLayer((Layer(1.444, 1), Layer(Fraction(7, 2), 0.22), Layer(1.0, 1.0)))", None),
    ("omega = 2 * math.pi / 1.55", None),
    ("assert_type(stack.neff(omega), float)", None),
    ("assert_type(stack.neff(omega, Polarization.TM, 1), float)", None),
    ("assert_type(stack.neff(omega=4, polarization=None, mode=None), float)", None),
    ("f = stack.field(omega, Polarization.TE, 0)", None),
    ("assert_type(f, FieldData)", None),
    ("assert_type(f.Ey, list[complex])", None),
    ("assert_type(f.x, list[float])", None),
    ("assert_type(stack.index(), IndexData)", None),
    ("assert_type(stack.index().n, list[float])", None),
    ("assert_type(stack.plot_step, float)", None),
    ("assert_type(Polarization.TE, Polarization)", None),
    ("assert_type(BackEnd.Transfer, BackEnd)", None),
    ("assert_type(int(Polarization.TM), int)", None),
    ("assert_type(Polarization.TM == 1, bool)", None),
    ("stack.plot_step = Fraction(1, 500)", None),
    ("stack.neff('1.55')", ("arg-type", 'incompatible type "str"; expected "SupportsFloat"')),
    ("stack.neff(omega, 1)", ("arg-type", '"Polarization | None"')),
    ("stack.field(omega, mode=1.0)", ("arg-type", '"SupportsIndex | None"')),
    ("Layer(1 + 1j, 0.2)", ("arg-type", 'incompatible type "complex"')),
    ("MultiLayer(iter([Layer(1.0, 1.0)]))", ("arg-type", '"Sequence[Layer]"')),
    ("stack.plot_step = 'fine'", ("assignment", '"str"')),
    ("f.Ey = []", ("misc", "read-only")),
    ("Polarization.TE < Polarization.TM", ("operator", '"Polarization"')),
    ("IndexData()", ("call-arg", '"IndexData"')),
    ("ondulo.InternalError", ("attr-defined", '"InternalError"')),
    ("class Thick(Layer): ...", ("misc", 'final class "Layer"')),
]


def run_outside_the_tree(tmp_path, *args):
    assert ROOT not in tmp_path.resolve().parents
    env = {name: value for name, value in os.environ.items() if name not in ("MYPYPATH", "PYTHONPATH")}
    return subprocess.run(
        [sys.executable, "-m", *args], cwd=tmp_path, env=env, capture_output=True, text=True, timeout=600
    )


def mypy_strict_errors(tmp_path, cache, script):
    (tmp_path / "use.py").write_text("".join(line + "\n" for line, _ in script), encoding="utf-8")
    result = run_outside_the_tree(
        tmp_path, "mypy", "--strict", "--no-pretty", "--no-error-summary",
        "--cache-dir", str(cache), "use.py",
    )
    errors = {}
    for line in result.stdout.splitlines():
        match = re.fullmatch(r"use\.py:(\d+): error: (.*)  \[([a-z-]+)\]", line)
        if match:
            errors[int(match[1])] = (match[3], match[2])
    return result, errors


@mypy_only
@mypy_runs
def test_mypy_strict_sees_the_types_from_a_script_outside_the_source_tree(tmp_path, mypy_cache):
    result, errors = mypy_strict_errors(tmp_path, mypy_cache, SCRIPT)
    expected = {number: error for number, (_, error) in enumerate(SCRIPT, start=1) if error}
    report = result.stdout + result.stderr
    assert sorted(errors) == sorted(expected), report
    for number, (code, fragment) in expected.items():
        assert errors[number][0] == code, report
        assert fragment in errors[number][1], report
    assert result.returncode == 1, report


@mypy_only
def test_stubtest_finds_the_stubs_consistent_with_the_module(tmp_path):
    result = run_outside_the_tree(tmp_path, "mypy.stubtest", "ondulo")
    assert result.returncode == 0, result.stdout + result.stderr
    assert "Success: no issues found in 1 module" in result.stdout


# The same for the companion package, whose types are inline (py.typed) and,
# for its native part, in _native.pyi.
TOOLS_SCRIPT = [
    ("import math", None),
    ("from typing import Any, assert_type", None),
    ("import numpy as np", None),
    ("from numpy.typing import NDArray", None),
    ("from ondulo import Layer, MultiLayer, Polarization", None),
    ("import ondulo_tools", None),
    ("from ondulo_tools import Audit, IndexArrays, StackLike, as_arrays, audit, guided_modes, search_modes, sweep", None),
    ("omega = 2 * math.pi / 1.55", None),
    ("stack: StackLike = [Layer(1.444, 1.0), (3.476, 0.22), [1.0, 1.0]]", None),
    ("pairs = [(1.444, 1.0), (3.476, 0.22), (1.0, 1.0)]", None),
    ("assert_type(search_modes(stack, omega), list[float])", None),
    ("assert_type(guided_modes(pairs, omega, Polarization.TM), list[float])", None),
    ("report = audit(stack, omega)", None),
    ("assert_type(report, Audit)", None),
    ("assert_type(report.ok, bool)", None),
    ("assert_type(report.missed[0].search_number, int | None)", None),
    ("assert_type(sweep(stack, [1.3, 1.55]), NDArray[np.float64])", None),
    ("assert_type(sweep(lambda d: [(1.444, 1.0), (3.476, d)], [1.55], parameters=[0.2]), NDArray[np.float64])", None),
    ("assert_type(sweep(stack, [1.3, 1.55], layout='long'), ondulo_tools.LongSweep)", None),
    ("assert_type(sweep(lambda w: pairs, wavelengths=[1.55]), NDArray[np.float64])", None),
    ("labelled = sweep(lambda thickness: pairs, wavelength=[1.55], thickness=[0.2], quantities=('neff', 'beta'))", None),
    ("assert_type(labelled, ondulo_tools.LabelledSweep)", None),
    ("assert_type(labelled['beta'], NDArray[np.float64])", None),
    ("assert_type(ondulo_tools.load_sweep('modes.npz').dims, tuple[str, ...])", None),
    ("assert_type(sweep(stack, [1.3, 1.55], workers=2, chunk_size=100), NDArray[np.float64])", None),
    ("assert_type(guided_modes(pairs, wavelength=1.55, max_modes=10), list[float])", None),
    ("profile = MultiLayer([Layer(1.0, 1.0), Layer(2.0, 0.5), Layer(1.0, 1.0)])", None),
    ("assert_type(as_arrays(profile.index()), IndexArrays)", None),
    ("assert_type(as_arrays(profile.field(omega)).Ey, NDArray[np.complex128])", None),
    ("internal: type[BaseException] = ondulo_tools.InternalError", None),
    ("from ondulo_tools import Mode, Stack, find_modes", None),
    ("modes = find_modes(Stack(pairs), wavelength=1.55)", None),
    # Mode objects for a lossless stack's guided modes, ComplexMode objects
    # otherwise: which, only the stack's values tell
    ("assert_type(modes, list[Any])", None),
    ("mode: Mode = modes[0]", None),
    ("assert_type(mode.fields(np.linspace(-1, 1, 5)).Ey, NDArray[np.complex128])", None),
    ("assert_type(mode.coupling_efficiency(mode), float)", None),
    ("assert_type(mode.sensitivities().d, NDArray[np.float64])", None),
    ("search_modes(stack, omega, 1)", ("arg-type", '"Polarization | None"')),
    ("search_modes('stack', omega)", ("arg-type", 'incompatible type "str"')),
    ("guided_modes([(1.5, 'a')], omega)", ("list-item", '"tuple[float, str]"')),
    ("sweep(stack, [1.55], progress='yes')", ("call-overload", 'No overload variant of "sweep"')),
    ("report.ok = True", ("misc", "read-only")),
    ("as_arrays(stack)", ("call-overload", '"as_arrays"')),
    ("mode.neff = 1.0", ("misc", "read-only")),
]


@mypy_only
@mypy_runs
def test_mypy_strict_sees_the_companions_types(tmp_path, mypy_cache):
    result, errors = mypy_strict_errors(tmp_path, mypy_cache, TOOLS_SCRIPT)
    expected = {number: error for number, (_, error) in enumerate(TOOLS_SCRIPT, start=1) if error}
    report = result.stdout + result.stderr
    assert sorted(errors) == sorted(expected), report
    for number, (code, fragment) in expected.items():
        assert errors[number][0] == code, report
        assert fragment in errors[number][1], report
    assert result.returncode == 1, report


@mypy_only
@mypy_runs
@pytest.mark.slow
def test_the_companion_passes_mypy_strict(tmp_path, mypy_cache):
    checked = run_outside_the_tree(tmp_path, "mypy", "--strict", "--cache-dir", str(mypy_cache), "-p", "ondulo_tools")
    assert checked.returncode == 0, checked.stdout + checked.stderr
    assert "Success: no issues found" in checked.stdout


# stubtest analyses the companion and everything it imports afresh (it keeps
# no cache): about 18 s.
@mypy_only
@pytest.mark.slow
def test_stubtest_finds_the_companions_types_consistent_with_the_package(tmp_path):
    result = run_outside_the_tree(tmp_path, "mypy.stubtest", "ondulo_tools")
    assert result.returncode == 0, result.stdout + result.stderr
    assert "Success: no issues found" in result.stdout


def test_the_companion_ships_its_type_information():
    import ondulo_tools

    package = Path(ondulo_tools.__file__).parent
    assert (package / "py.typed").is_file()
    assert (package / "_native.pyi").read_bytes() == (ROOT / "python" / "ondulo_tools" / "_native.pyi").read_bytes()
