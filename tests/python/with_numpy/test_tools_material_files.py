"""ondulo_tools.materials.load_database_file on YAML files written here in the
layout of the public refractive-index database: every formula type, every
kind of table, a formula with a table of k, and malformed files."""
import math
import sys
import textwrap
import warnings

import numpy as np
import pytest

from ondulo_tools.materials import DatabaseFormula, Tabulated, WavelengthRangeWarning, load_database_file

pytest.importorskip("yaml", reason="the loader reads YAML with PyYAML (the materials extra)")

# Coefficients per formula type, as a file lists them, and the index they
# give at 1.55 um written out by hand from each formula.
FORMULAS = {
    1: ("0 0.6961663 0.0684043 0.4079426 0.1162414 0.8974794 9.896161",
        lambda w: math.sqrt(1 + 0.6961663 * w**2 / (w**2 - 0.0684043**2) + 0.4079426 * w**2 / (w**2 - 0.1162414**2)
                            + 0.8974794 * w**2 / (w**2 - 9.896161**2))),
    2: ("0 2.6734 0.01764 1.2290 0.05914 12.614 474.60",
        lambda w: math.sqrt(1 + 2.6734 * w**2 / (w**2 - 0.01764) + 1.2290 * w**2 / (w**2 - 0.05914)
                            + 12.614 * w**2 / (w**2 - 474.60))),
    3: ("2.1 0.01 2 -0.02 -2", lambda w: math.sqrt(2.1 + 0.01 * w**2 - 0.02 / w**2)),
    4: ("11.6858 0.00993357 0 1.1071 2 0 0 0 0 0.939816 -2",
        lambda w: math.sqrt(11.6858 + 0.00993357 / (w**2 - 1.1071**2) + 0.939816 / w**2)),
    5: ("1.45 0.0036 -2 1.5e-4 -4", lambda w: 1.45 + 0.0036 / w**2 + 1.5e-4 / w**4),
    6: ("5.8e-5 0.0239 130 6.4e-4 38.9", lambda w: 1 + 5.8e-5 + 0.0239 / (130 - w**-2) + 6.4e-4 / (38.9 - w**-2)),
    7: ("2.3 0.01 0.001 -0.002 1e-5 -1e-7",
        lambda w: 2.3 + 0.01 / (w**2 - 0.028) + 0.001 / (w**2 - 0.028) ** 2 - 0.002 * w**2 + 1e-5 * w**4 - 1e-7 * w**6),
    8: ("0.2 0.15 0.02 -0.001",
        lambda w: math.sqrt((1 + 2 * (0.2 + 0.15 * w**2 / (w**2 - 0.02) - 0.001 * w**2))
                            / (1 - (0.2 + 0.15 * w**2 / (w**2 - 0.02) - 0.001 * w**2)))),
    9: ("4.0 0.2 0.04 0.3 6.0 0.5", lambda w: math.sqrt(4.0 + 0.2 / (w**2 - 0.04) + 0.3 * (w - 6.0) / ((w - 6.0) ** 2 + 0.5))),
}


def write(directory, name, text):
    path = directory / name
    path.write_text(textwrap.dedent(text).lstrip(), encoding="utf-8")
    return path


@pytest.mark.parametrize("number", sorted(FORMULAS))
def test_a_file_with_a_formula_gives_that_formula_over_its_range(tmp_path, number):
    coefficients, written_out = FORMULAS[number]
    path = write(tmp_path, f"formula{number}.yml", f"""
        # a file in the database's layout
        REFERENCES: "A. Author, J. Example 1, 2 (1999)"
        COMMENTS: "Room temperature"
        DATA:
          - type: formula {number}
            wavelength_range: 0.5 5
            coefficients: {coefficients}
        SPECS:
          temperature: 293 K
        """)
    material = load_database_file(path)
    assert isinstance(material, DatabaseFormula) and material.formula == number and not material.lossy
    assert material.name == f"{tmp_path.name}/formula{number}"
    assert material.wavelength_range == (0.5, 5.0)
    assert material.source == "A. Author, J. Example 1, 2 (1999)"
    assert "Room temperature" in material.__doc__
    for w in (0.6, 1.55, 4.0):
        assert material.n(w) == pytest.approx(written_out(w), rel=1e-13)
    with pytest.warns(WavelengthRangeWarning, match=f"{tmp_path.name}/formula{number}: wavelength 6 um"):
        material.n(6.0)


def test_the_older_range_key_and_a_single_coefficient_are_read(tmp_path):
    path = write(tmp_path, "old.yml", """
        DATA:
          - type: formula 5
            range: 0.4 2
            coefficients: 1.5
        """)
    material = load_database_file(path, name="glass")
    assert material.name == "glass" and material.wavelength_range == (0.4, 2.0)
    assert material.n([0.5, 1.0]).tolist() == [1.5, 1.5]


TABLES = {
    "tabulated n": ("1.0 1.50\n1.5 1.48\n2.0 1.47\n", False),
    "tabulated nk": ("1.0 0.30 7.0\n1.5 0.45 10.5\n2.0 0.70 14.0\n", True),
}


@pytest.mark.parametrize("kind", sorted(TABLES))
def test_a_table_gives_its_points_and_spans_its_range(tmp_path, kind):
    data, lossy = TABLES[kind]
    path = write(tmp_path, "table.yml", "DATA:\n  - type: " + kind + "\n    data: |\n"
                 + "".join("        " + line + "\n" for line in data.splitlines()))
    material = load_database_file(path, name="film")
    assert isinstance(material, Tabulated) and material.lossy == lossy
    assert material.wavelength_range == (1.0, 2.0)
    rows = np.array([line.split() for line in data.splitlines()], dtype=float)
    expected = rows[:, 1] + (1j * rows[:, 2] if lossy else 0)
    np.testing.assert_array_equal(material.n(rows[:, 0]), expected)
    linear = load_database_file(path, interpolation="linear")
    assert linear.n(1.25) == pytest.approx((expected[0] + expected[1]) / 2, rel=1e-15)


def test_a_formula_for_n_and_a_table_of_k_give_complex_n_over_the_overlap(tmp_path):
    path = write(tmp_path, "glass.yml", """
        REFERENCES: "Somebody 2001"
        DATA:
          - type: formula 2
            wavelength_range: 0.3 2.5
            coefficients: 0 1.1 0.01
          - type: tabulated k
            data: |
                0.4 1.0e-5
                1.0 4.0e-6
                3.0 2.0e-6
        """)
    material = load_database_file(path)
    assert material.lossy and material.wavelength_range == (0.4, 2.5)
    n = material.n(1.0)
    assert n.real == pytest.approx(math.sqrt(1 + 1.1 / (1 - 0.01)), rel=1e-14) and n.imag == pytest.approx(4e-6, rel=1e-14)
    with pytest.warns(WavelengthRangeWarning, match="0.4 to 2.5 um"):
        material.n(0.35)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        material.n(np.linspace(0.4, 2.5, 11))


@pytest.mark.parametrize("text, message", [
    ("REFERENCES: nothing\n", "needs a non-empty DATA list"),
    ("DATA: []\n", "needs a non-empty DATA list"),
    ("DATA:\n  - data: 1 2\n", "DATA entry 1: every DATA entry needs a 'type'"),
    ("DATA:\n  - type: formula 12\n    wavelength_range: 1 2\n    coefficients: 1\n", "unknown formula type 'formula 12'"),
    ("DATA:\n  - type: spline\n", "unknown type 'spline'"),
    ("DATA:\n  - type: formula 1\n    coefficients: 0 1 0.1\n", "formula 1 needs 'wavelength_range'"),
    ("DATA:\n  - type: formula 1\n    wavelength_range: 1\n    coefficients: 0 1 0.1\n", "must hold two numbers"),
    ("DATA:\n  - type: formula 1\n    wavelength_range: 1 2\n", "formula 1 needs 'coefficients'"),
    ("DATA:\n  - type: formula 7\n    wavelength_range: 1 2\n    coefficients: 1 2 3 4 5 6 7\n",
     "formula 7 takes at most 6, not 7"),
    ("DATA:\n  - type: formula 1\n    wavelength_range: 1 2\n    coefficients: 0 one\n", "'coefficients' must hold numbers"),
    ("DATA:\n  - type: tabulated nk\n    data: |\n      1.0 1.5 0.1\n      2.0 1.4\n",
     "line 2 of 'data' has 2 numbers, 3 expected"),
    ("DATA:\n  - type: tabulated n\n    data: 1.0 1.5\n", "at least two lines"),
    ("DATA:\n  - type: tabulated n\n    data: |\n      1.0 1.5\n      1.0 1.4\n", "appears twice"),
    ("DATA:\n  - type: tabulated k\n    data: |\n      1.0 0.1\n      2.0 0.2\n", "gives k but no n"),
    ("DATA:\n  - type: tabulated nk\n    data: |\n      1.0 1.5 0.1\n      2.0 1.4 0.1\n"
     "  - type: tabulated k\n    data: |\n      1.0 0.1\n      2.0 0.2\n", "DATA entry 2: k is given twice"),
    ("DATA: [unclosed\n", "not a readable YAML file"),
])
def test_a_malformed_file_is_refused_with_a_message_that_names_the_file_and_entry(tmp_path, text, message):
    path = write(tmp_path, "bad.yml", text)
    with pytest.raises(ValueError, match=message) as caught:
        load_database_file(path)
    assert str(path) in str(caught.value)


def test_a_missing_file_raises_the_operating_system_error(tmp_path):
    with pytest.raises(FileNotFoundError):
        load_database_file(tmp_path / "absent.yml")


def test_without_pyyaml_the_loader_says_what_to_install(tmp_path, monkeypatch):
    path = write(tmp_path, "silica.yml", "DATA:\n  - type: formula 5\n    range: 0.4 2\n    coefficients: 1.5\n")
    monkeypatch.setitem(sys.modules, "yaml", None)   # import yaml now raises ImportError
    with pytest.raises(ImportError, match=r"needs PyYAML: pip install 'ondulo\[materials\]'"):
        load_database_file(path)


LAUGHS = "a: &a [lol, lol, lol, lol, lol, lol, lol, lol, lol]\n" + "".join(
    f"{chr(98 + level)}: &{chr(98 + level)} [{', '.join(['*' + chr(97 + level)] * 9)}]\n" for level in range(8))


@pytest.mark.parametrize("text, message", [
    (LAUGHS + "REFERENCES: *i\nDATA:\n  - type: formula 5\n    range: 0.4 2\n    coefficients: 1.5\n",
     r"uses YAML anchors or aliases \(line 1\)"),
    ("DATA:\n  - &entry\n    type: formula 5\n    range: 0.4 2\n    coefficients: 1.5\n", "anchors or aliases"),
    ("DATA: " + "[" * 40 + "]" * 40 + "\n", "nest more than 32 deep"),
    ("REFERENCES: [a, b]\nDATA:\n  - type: formula 5\n    range: 0.4 2\n    coefficients: 1.5\n",
     "'REFERENCES' must be text, not list"),
    ("COMMENTS: {a: b}\nDATA:\n  - type: formula 5\n    range: 0.4 2\n    coefficients: 1.5\n",
     "'COMMENTS' must be text, not dict"),
    ("DATA:\n  - type: [formula 5]\n", "'type' must be text, not list"),
    ("DATA:\n  - type: tabulated n\n    data: [[1.0, 1.5], [2.0, 1.4]]\n", "'data' must be text, not list"),
    ("DATA:\n  - type: formula 5\n    range: 0.4 2\n    coefficients: {C1: 1.5}\n",
     "'coefficients' must hold numbers, not dict"),
    ("DATA:\n  - type: formula 5\n    range: 0.4 2\n    coefficients: [1.5, [2]]\n",
     "'coefficients' must hold numbers"),
    ("DATA:\n  - type: formula 5\n    range: 0.4 2\n    coefficients: true\n", "'coefficients' must hold numbers"),
    ("DATA:\n  - type: formula 5\n    range: 0.4 2\n    coefficients: 1.5 nan\n",
     "'coefficients' must hold finite numbers, not '1.5 nan'"),
    ("DATA:\n  - type: formula 1\n    range: 0.4 2\n    coefficients: [0, .inf, 0.1]\n",
     "'coefficients' must hold finite numbers"),
    ("DATA:\n  - type: formula 5\n    range: 0.4 inf\n    coefficients: 1.5\n",
     "'wavelength_range' must hold finite numbers"),
    ("DATA:\n  - type: tabulated n\n    data: |\n      1.0 1.5\n      2.0 NaN\n", "'data' must hold finite numbers"),
    ("DATA:\n  - type: tabulated n\n    data: |\n      1.0 1.5\n      2.0 -1.4\n",
     r"n must not be negative, not -1.4 \(at wavelength 2.0\)"),
    ("DATA:\n  - type: tabulated nk\n    data: |\n      1.0 1.5 0.1\n      2.0 1.4 -0.2\n",
     r"k must not be negative, not -0.2"),
    ("DATA:\n  - type: formula 5\n    range: 0.4 2\n    coefficients: 1.5\n"
     "  - type: tabulated k\n    data: |\n      1.0 -1e-3\n      2.0 0.1\n", "DATA entry 2: k must not be negative"),
    ("DATA:\n  - type: formula 5\n    range: 0.4 2\n    coefficients: 1.5\n  - ? [a, b]\n    : c\n",
     "not a readable YAML file"),
])
def test_a_hostile_or_ill_typed_file_is_refused_with_one_error_naming_the_file(tmp_path, text, message):
    """The billion laughs of the first case would expand to 9^9 strings in
    str(REFERENCES); it is refused before anything is built."""
    path = tmp_path / "hostile.yml"
    path.write_text(text, encoding="utf-8")
    with pytest.raises(ValueError, match=message) as caught:
        load_database_file(path)
    assert str(caught.value).startswith(str(path))


def test_a_file_too_large_or_not_utf8_is_refused(tmp_path, monkeypatch):
    from ondulo_tools import material_database

    path = tmp_path / "large.yml"
    text = "DATA:\n  - type: tabulated n\n    data: |\n" + "".join(
        f"      {1 + i / 1000:.3f} 1.5\n" for i in range(200))
    path.write_text(text, encoding="utf-8")
    assert material_database.MAX_FILE_BYTES == 16 << 20
    monkeypatch.setattr(material_database, "MAX_FILE_BYTES", len(text.encode()))
    assert load_database_file(path).wavelength_range == (1.0, 1.199)
    monkeypatch.setattr(material_database, "MAX_FILE_BYTES", len(text.encode()) - 1)
    with pytest.raises(ValueError, match=f"^{path}: the file is larger than {len(text) - 1} bytes"):
        load_database_file(path)
    (tmp_path / "latin1.yml").write_bytes(b"COMMENTS: caf\xe9\nDATA: []\n")
    with pytest.raises(ValueError, match="latin1.yml: not a readable YAML file: not UTF-8"):
        load_database_file(tmp_path / "latin1.yml")


def test_the_c_loader_is_used_when_pyyaml_has_it(tmp_path, monkeypatch):
    yaml = pytest.importorskip("yaml")
    if not getattr(yaml, "__with_libyaml__", False):
        pytest.skip("this PyYAML was built without libyaml")
    used = []
    original = yaml.load

    def spy(text, Loader):
        used.append(Loader)
        return original(text, Loader=Loader)

    monkeypatch.setattr(yaml, "load", spy)
    path = write(tmp_path, "glass.yml", "DATA:\n  - type: formula 5\n    range: 0.4 2\n    coefficients: 1.5\n")
    assert load_database_file(path).n(1.0) == 1.5
    assert used == [yaml.CSafeLoader]
