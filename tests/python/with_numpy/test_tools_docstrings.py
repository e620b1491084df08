"""The companion's docstrings: every public name documented, every example true."""
import doctest
import importlib
import inspect

import ondulo_tools

MODULES = ["ondulo_tools", "ondulo_tools.modes", "ondulo_tools.search_audit",
           "ondulo_tools.mode_sweep", "ondulo_tools.arrays", "ondulo_tools.reflectance",
           "ondulo_tools.stack", "ondulo_tools.mode", "ondulo_tools.labelled_sweep",
           "ondulo_tools.sweep_result", "ondulo_tools.complex_mode", "ondulo_tools.material_base",
           "ondulo_tools.dispersion_models", "ondulo_tools.database_formulas",
           "ondulo_tools.anisotropic"]


def test_the_examples_in_the_docstrings_hold():
    attempted = 0
    for name in MODULES:
        results = doctest.testmod(
            importlib.import_module(name), optionflags=doctest.NORMALIZE_WHITESPACE, report=True
        )
        assert results.failed == 0, name
        attempted += results.attempted
    assert attempted >= 15


def test_every_public_name_is_there_and_documented():
    undocumented = []
    for name in ondulo_tools.__all__:
        value = getattr(ondulo_tools, name)
        if (inspect.isfunction(value) or inspect.isclass(value)) and not inspect.getdoc(value):
            undocumented.append(name)
    assert undocumented == []
