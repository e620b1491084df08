"""Prints, one per line, what pyproject.toml says the project needs: its
dependencies, those of the extras named on the command line, and with
--build what its build needs. tools/venv.sh installs them into an
environment before the project itself is built there.

    python tools/requirements.py [--build] [EXTRA...]
"""
import sys
from pathlib import Path

try:
    import tomllib
except ImportError:  # before Python 3.11 (PyPy 3.9): pip carries the same parser
    from pip._vendor import tomli as tomllib


def main(arguments):
    build = "--build" in arguments
    extras = [argument for argument in arguments if argument != "--build"]
    pyproject = tomllib.loads((Path(__file__).resolve().parents[1] / "pyproject.toml").read_text("utf-8"))
    project = pyproject["project"]
    requirements = list(project.get("dependencies", []))
    optional = project.get("optional-dependencies", {})
    for extra in extras:
        if extra not in optional:
            sys.exit(f"requirements: pyproject.toml has no extra {extra!r}")
        requirements += optional[extra]
    if build:
        requirements += pyproject["build-system"]["requires"]
    for requirement in dict.fromkeys(requirements):
        print(requirement)


if __name__ == "__main__":
    main(sys.argv[1:])
