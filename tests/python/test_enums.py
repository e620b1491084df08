"""Polarization and BackEnd: members, text forms, integer values, comparison."""
import pytest

from ondulo import BackEnd, Polarization

MEMBERS = [
    (Polarization.TE, "Polarization.TE", 0),
    (Polarization.TM, "Polarization.TM", 1),
    (BackEnd.Scattering, "BackEnd.Scattering", 0),
    (BackEnd.Transfer, "BackEnd.Transfer", 1),
]


@pytest.mark.parametrize("member, text, value", MEMBERS)
def test_text_form_and_integer_value(member, text, value):
    assert repr(member) == text
    assert str(member) == text
    assert int(member) == value
    assert type(int(member)) is int


def test_members_are_created_once():
    assert Polarization.TE is Polarization.TE
    assert BackEnd.Transfer is BackEnd.Transfer
    assert type(Polarization.TM) is Polarization
    assert type(BackEnd.Scattering) is BackEnd


@pytest.mark.parametrize(
    "left, right, equal",
    [
        (Polarization.TE, 0, True),
        (0, Polarization.TE, True),
        (Polarization.TM, 1, True),
        (Polarization.TM, 0, False),
        (Polarization.TE, True, False),
        (Polarization.TM, True, True),
        (Polarization.TE, Polarization.TE, True),
        (Polarization.TE, Polarization.TM, False),
        (Polarization.TE, "TE", False),
        (Polarization.TE, [0], False),
        (Polarization.TE, 2**40, False),
        (Polarization.TE, 2**32, False),  # outside the 32-bit word: not an integer here
        (Polarization.TE, -(2**31) - 1, False),
        (Polarization.TE, 0.0, False),
        (BackEnd.Scattering, 0, True),
        (BackEnd.Transfer, BackEnd.Transfer, True),
        # a member of the other enumeration is read as an integer (through
        # __int__) only by interpreters that allow it; never equal by class
        (BackEnd.Scattering, "Scattering", False),
    ],
)
def test_equality(left, right, equal):
    assert (left == right) is equal
    assert (left != right) is (not equal)


def test_equality_with_an_object_that_has_index():
    class Index:
        def __index__(self):
            return 1

    assert Polarization.TM == Index()
    assert Polarization.TE != Index()


@pytest.mark.parametrize("op", ["<", "<=", ">", ">="])
@pytest.mark.parametrize("other", ["Polarization.TM", "1", "'a'"])
def test_ordering_is_refused(op, other):
    with pytest.raises(TypeError):
        eval(f"Polarization.TE {op} {other}")


def test_no_hash_and_no_index():
    with pytest.raises(TypeError):
        hash(Polarization.TE)
    with pytest.raises(TypeError):
        [10, 20][Polarization.TM]
    assert not hasattr(Polarization.TE, "__index__")


@pytest.mark.parametrize("cls", [Polarization, BackEnd])
def test_members_are_the_two_class_attributes(cls):
    members = [name for name in vars(cls) if isinstance(getattr(cls, name), cls)]
    assert members == (["TE", "TM"] if cls is Polarization else ["Scattering", "Transfer"])
