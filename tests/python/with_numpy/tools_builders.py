"""Stack builders for the sweep tests, importable by Dask's worker processes."""


def silicon_film(thickness):
    return [(1.444, 1.0), (3.476, thickness), (1.444, 1.0)]


def dispersive_film(wavelength):
    """A film whose index falls with the wavelength (a made-up Cauchy law)."""
    return [(1.444, 1.0), (3.4 + 0.1 / wavelength**2, 0.3), (1.0, 1.0)]


def refused(wavelength):
    return [(1.444, 1.0)]
