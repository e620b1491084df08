"""Stack builders for the sweep tests, importable by Dask's worker processes."""


def silicon_film(thickness):
    return [(1.444, 1.0), (3.476, thickness), (1.444, 1.0)]


def dispersive_film(wavelength):
    """A film whose index falls with the wavelength (a made-up Cauchy law)."""
    return [(1.444, 1.0), (3.4 + 0.1 / wavelength**2, 0.3), (1.0, 1.0)]


def refused(wavelength):
    return [(1.444, 1.0)]


def counted_film(thickness, calls=[]):  # noqa: B006 - the list counts the calls of this process
    """silicon_film, counting its calls in counted_film.calls."""
    calls.append(thickness)
    return silicon_film(thickness)


counted_film.calls = counted_film.__defaults__[0]


def film_or_failure(thickness):
    if thickness < 0:
        raise ValueError("a negative thickness")
    return silicon_film(thickness)


def gated_film(parameter):
    """silicon_film of ``thickness`` for the parameter ``(thickness, gate)``.
    With a directory as ``gate``, it first writes this process's id to the
    file ``reached`` there and waits until a file ``open`` appears."""
    import os
    import time

    thickness, gate = parameter
    if gate is not None:
        reached = os.path.join(gate, "reached")
        with open(reached + ".new", "w") as marker:
            marker.write(str(os.getpid()))
        os.replace(reached + ".new", reached)
        deadline = time.monotonic() + 300
        while not os.path.exists(os.path.join(gate, "open")) and time.monotonic() < deadline:
            time.sleep(0.01)
    return silicon_film(thickness)


def beyond_silica(wavelength):
    """A film whose silica is read beyond its model's range (0.21 to 3.71 um)
    at the wavelengths the tests give it."""
    from ondulo_tools.materials import SiO2

    return [(SiO2.n(wavelength), 1.0), (1.9, 2.0), (1.0, 1.0)]


def film_on_silica_beyond(thickness):
    """A film of the given thickness on silica read at 4 um, beyond its
    model's range: one range warning a build."""
    from ondulo_tools.materials import SiO2

    return [(SiO2.n(4.0), 1.0), (1.9, thickness), (1.0, 1.0)]
