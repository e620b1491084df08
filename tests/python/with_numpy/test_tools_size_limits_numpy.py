"""Positions, points and layers past the companion's limits are refused,
naming the count, before anything of their size is allocated: the inputs
here are broadcast views of a few bytes, or sequences that only claim their
length."""
import numpy as np
import pytest

from claimed_layers import Claimed
from ondulo_tools import _native, find_modes, illuminated_field, labelled_sweep, reflectance, sweep

SILICON = [(1.444, 1.0), (3.476, 0.22), (1.444, 1.0)]


LAYER_ENTRY_POINTS = {
    "reflectance": lambda layers: reflectance(layers, wavelength=1.55),
    "illuminated_field": lambda layers: illuminated_field(layers, wavelength=1.55),
    "sweep": lambda layers: sweep(layers, [1.5, 1.6]),
    "sweep on threads": lambda layers: sweep(layers, [1.5, 1.6], workers=2),
    "labelled_sweep": lambda layers: labelled_sweep(lambda gap: layers, gap=[1.0], wavelength=[1.55]),
}


@pytest.mark.parametrize("call", LAYER_ENTRY_POINTS.values(), ids=LAYER_ENTRY_POINTS.keys())
def test_a_stack_past_the_limit_is_refused_before_its_layers_are_read(call):
    layers = Claimed(_native.MAX_LAYERS + 1)
    with pytest.raises(ValueError, match=f"a stack of {2**24 + 1} layers, more than the {2**24} "):
        call(layers)
    assert layers.reads == 0


def modes():
    guided = find_modes(SILICON, wavelength=1.55)[0]
    leaky = find_modes(SILICON[:2] + [(1.444 + 1e-3j, 1.0)], wavelength=1.55)[0]
    return {"Mode": guided, "ComplexMode": leaky}


@pytest.mark.parametrize("kind", ["Mode", "ComplexMode"])
@pytest.mark.parametrize(
    "shape",
    [(2**25 + 1,), (2**13, 2**12 + 1)],  # 2^25 + 1 and 2^25 + 2^13 positions
)
def test_field_sampling_past_the_limit_is_refused_naming_the_count(kind, shape):
    assert _native.MAX_FIELD_POSITIONS == 2**25
    x = np.broadcast_to(np.float64(0.5), shape)
    count = int(np.prod(shape))
    message = f"argument 'x': {count} positions, more than the {2**25} that one call samples"
    with pytest.raises(ValueError) as raised:
        modes()[kind].fields(x)
    assert str(raised.value) == message


@pytest.mark.parametrize("kind", ["Mode", "ComplexMode"])
def test_field_sampling_below_the_limit_samples_every_position(kind):
    # A broadcast view of the same position: every sample is the same.
    x = np.broadcast_to(np.float64(0.1), (1000, 3))
    fields = modes()[kind].fields(x)
    assert fields.Ey.shape == (1000, 3) and (fields.Ey == fields.Ey[0, 0]).all()


@pytest.mark.parametrize(
    "wavelengths, angles, count",
    [
        (2**14, 2**13 + 1, 2**27 + 2**14),
        (2**27 + 1, None, 2**27 + 1),
    ],
)
def test_reflectance_past_the_limit_is_refused_naming_the_count(wavelengths, angles, count):
    assert _native.MAX_REFLECTANCE_POINTS == 2**27
    wavelength = np.linspace(1.0, 2.0, wavelengths) if angles else np.broadcast_to(1.55, (wavelengths,))
    angle = None if angles is None else np.linspace(0.0, 1.0, angles)[:, None]
    with pytest.raises(ValueError) as raised:
        reflectance(SILICON, wavelength=wavelength, angle=angle)
    assert str(raised.value) == f"{count} points, more than the {2**27} that one call of reflectance computes"


SWEEP_LIMIT = 2**24
SWEEPS_PAST_THE_LIMIT = {
    # a single grid, a broadcast view of 8 bytes, refused before it is copied
    "labelled, one grid": (
        lambda: labelled_sweep(lambda t: SILICON, t=np.broadcast_to(0.5, (SWEEP_LIMIT + 1,)), wavelength=[1.55]),
        f"grid 't': {SWEEP_LIMIT + 1} values, more than the {SWEEP_LIMIT} points that a sweep may have"),
    # two grids each within the limit, whose product is past it
    "labelled, the product": (
        lambda: labelled_sweep(lambda t: SILICON, t=np.broadcast_to(0.5, (2**12 + 1,)),
                               wavelength=np.broadcast_to(1.55, (2**12,))),
        f"{(2**12 + 1) * 2**12} points, more than the {SWEEP_LIMIT} that a sweep may have: split it, "
        "or sweep fewer values"),
    "grid, the wavelengths": (
        lambda: sweep(SILICON, np.broadcast_to(1.55, (SWEEP_LIMIT + 1,))),
        f"argument 'wavelengths': {SWEEP_LIMIT + 1} wavelengths, more than the {SWEEP_LIMIT} points that "
        "a sweep may have"),
    "grid, the product": (
        lambda: sweep(lambda t: SILICON, np.broadcast_to(1.55, (2**12,)), parameters=[0.5] * (2**12 + 1)),
        f"{(2**12 + 1) * 2**12} points, more than the {SWEEP_LIMIT} that a sweep may have: split it, "
        "or sweep fewer values"),
}


@pytest.mark.parametrize("name", SWEEPS_PAST_THE_LIMIT)
def test_a_sweep_past_the_limit_is_refused_before_its_points_are_listed(name):
    call, message = SWEEPS_PAST_THE_LIMIT[name]
    assert _native.MAX_SWEEP_POINTS == SWEEP_LIMIT
    with pytest.raises(ValueError) as raised:
        call()
    assert str(raised.value) == message
