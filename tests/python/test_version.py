"""One version for the package metadata and ondulo_tools.__version__."""
import importlib.metadata
import pathlib
import re

import pytest

import ondulo_tools

ROOT = pathlib.Path(__file__).resolve().parents[2]


def test_the_version_is_written_once_and_read_by_the_metadata():
    source = (ROOT / "python" / "ondulo_tools" / "_version.py").read_text()
    assert re.findall(r'__version__ = "([^"]+)"', source) == [ondulo_tools.__version__] == ["0.2.0"]
    pyproject = (ROOT / "pyproject.toml").read_text()
    assert 'dynamic = ["version"]' in pyproject and "\nversion =" not in pyproject
    assert f"## {ondulo_tools.__version__} " in (ROOT / "CHANGELOG.md").read_text()


def test_the_installed_metadata_gives_the_same_version():
    try:
        installed = importlib.metadata.version("ondulo")
    except importlib.metadata.PackageNotFoundError:
        pytest.skip("ondulo runs from the build tree, not installed")
    if not pathlib.Path(ondulo_tools.__file__).is_relative_to(pathlib.Path(importlib.metadata.distribution("ondulo").locate_file(""))):
        pytest.skip("the installed distribution is not the one imported")
    assert installed == ondulo_tools.__version__
