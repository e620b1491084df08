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
