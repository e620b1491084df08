"""``LabelledSweep``: quantities of guided modes on a labelled grid, with
conversion to NumPy and xarray, and saving to NetCDF or ``.npz``."""
from __future__ import annotations

import json
import os
from typing import TYPE_CHECKING, Any, Dict, Mapping, Optional, Sequence, Tuple, Union

if TYPE_CHECKING:
    import numpy as np
    from numpy.typing import ArrayLike, NDArray

#: What ``save`` writes and ``load_sweep`` reads.
FORMATS = ("netcdf", "npz")

_NETCDF_SUFFIXES = (".nc", ".nc4", ".cdf", ".netcdf")
_NPZ_META = "meta"
_NPZ_LAYOUT = "ondulo_tools.LabelledSweep/1"

PathLike = Union[str, "os.PathLike[str]"]


def _import_xarray(purpose: str) -> Any:
    """The ``xarray`` module, or an ImportError that names the extra to install."""
    try:
        import xarray
    except ImportError as error:
        raise ImportError(
            f"{purpose} needs xarray, which is not installed: pip install 'ondulo[xarray]' "
            f"({error})"
        ) from error
    return xarray


def _string_attributes(name: str, attributes: Optional[Mapping[str, Any]]) -> Dict[str, str]:
    """Attributes as a new dict of text to text: only text round-trips exactly
    through every format."""
    result: Dict[str, str] = {}
    for key, value in (attributes or {}).items():
        if not isinstance(key, str) or not isinstance(value, str):
            raise TypeError(f"argument '{name}': attribute names and values must be str, "
                            f"not {key!r}: {value!r}")
        result[key] = value
    return result


def _frozen(array: "NDArray[Any]") -> "NDArray[Any]":
    array.setflags(write=False)
    return array


def _text_array(array: "NDArray[Any]") -> "NDArray[Any]":
    """Strings read back as Python objects (NetCDF's variable-length strings)
    as a NumPy string array again, as they were saved."""
    import numpy as np

    if array.dtype == object and all(isinstance(item, str) for item in array.reshape(-1).tolist()):
        return np.array(array.tolist(), dtype=str)
    return array


class LabelledSweep:
    """Quantities of guided modes on a grid of labelled dimensions, as ``sweep``
    gives them for a builder with named parameters.

    ``dims`` names the dimensions in order: ``"polarization"``, each swept
    parameter in the order of the call, ``"wavelength"`` and ``"mode"`` (the
    mode order: the number of zeros of the principal field, so that one
    index along it follows one mode across the grid). ``coords`` gives one
    one-dimensional array per dimension (polarization as the strings "TE"
    and "TM"); ``result["neff"]`` (or any name of ``quantities``) a float64
    array of shape ``shape``, NaN where that mode is not guided. The arrays
    are read-only.

    ``attrs`` holds text attributes of the whole result, ``coord_attrs[dim]``
    and ``data_attrs[quantity]`` those of each coordinate and quantity
    (``"units"``, ``"long_name"``). All of it survives ``save`` and
    ``load_sweep`` exactly, in NetCDF (with xarray) and in ``.npz``.

    >>> import numpy as np
    >>> result = LabelledSweep({"neff": np.array([[[[2.8, np.nan]]]])},
    ...     {"polarization": ["TE"], "wavelength": [1.55], "mode": [0, 1]},
    ...     ("polarization", "wavelength", "mode"))
    Traceback (most recent call last):
    ...
    ValueError: quantity 'neff' has 4 dimensions; the result has 3: ('polarization', 'wavelength', 'mode')
    >>> result = LabelledSweep({"neff": np.array([[[2.8, np.nan]]])},
    ...     {"polarization": ["TE"], "wavelength": [1.55], "mode": [0, 1]},
    ...     ("polarization", "wavelength", "mode"))
    >>> result
    LabelledSweep(polarization: 1, wavelength: 1, mode: 2; quantities: neff)
    >>> result["neff"][0, 0]
    array([2.8, nan])
    """

    __slots__ = ("_dims", "_coords", "_data", "_attrs", "_coord_attrs", "_data_attrs")

    _dims: Tuple[str, ...]
    _coords: Dict[str, "NDArray[Any]"]
    _data: Dict[str, "NDArray[np.float64]"]
    _attrs: Dict[str, str]
    _coord_attrs: Dict[str, Dict[str, str]]
    _data_attrs: Dict[str, Dict[str, str]]

    def __init__(
        self,
        data: Mapping[str, ArrayLike],
        coords: Mapping[str, ArrayLike],
        dims: Sequence[str],
        *,
        attrs: Optional[Mapping[str, str]] = None,
        coord_attrs: Optional[Mapping[str, Mapping[str, str]]] = None,
        data_attrs: Optional[Mapping[str, Mapping[str, str]]] = None,
    ) -> None:
        import numpy as np

        names = tuple(dims)
        if len(set(names)) != len(names):
            raise ValueError(f"argument 'dims': a dimension appears twice in {names}")
        if set(coords) != set(names):
            raise ValueError(f"argument 'coords': needs one coordinate per dimension {names}, "
                             f"not {tuple(coords)}")
        coordinate_arrays: Dict[str, NDArray[Any]] = {}
        for name in names:
            values = _text_array(np.array(coords[name]))
            if values.ndim != 1:
                raise ValueError(f"coordinate '{name}' must be one-dimensional, not "
                                 f"{values.ndim} dimensions")
            coordinate_arrays[name] = _frozen(values)
        shape = tuple(coordinate_arrays[name].size for name in names)
        data_arrays: Dict[str, NDArray[np.float64]] = {}
        for quantity, given in data.items():
            if quantity in coordinate_arrays:
                raise ValueError(f"quantity '{quantity}' has the name of a dimension")
            array = np.array(given, dtype=np.float64)
            if array.ndim != len(names):
                raise ValueError(f"quantity '{quantity}' has {array.ndim} dimensions; the result "
                                 f"has {len(names)}: {names}")
            if array.shape != shape:
                raise ValueError(f"quantity '{quantity}' has the shape {array.shape}, not the "
                                 f"coordinates' {shape}")
            data_arrays[quantity] = _frozen(array)
        given_coord_attrs = coord_attrs or {}
        given_data_attrs = data_attrs or {}
        for kind, named, known in (("coord_attrs", list(given_coord_attrs), set(coordinate_arrays)),
                                   ("data_attrs", list(given_data_attrs), set(data_arrays))):
            unknown = [key for key in named if key not in known]
            if unknown:
                raise ValueError(f"argument '{kind}': no dimension or quantity '{unknown[0]}'")
        self._dims = names
        self._coords = coordinate_arrays
        self._data = data_arrays
        self._attrs = _string_attributes("attrs", attrs)
        self._coord_attrs = {name: _string_attributes("coord_attrs", given_coord_attrs.get(name))
                             for name in names}
        self._data_attrs = {name: _string_attributes("data_attrs", given_data_attrs.get(name))
                            for name in data_arrays}

    @property
    def dims(self) -> Tuple[str, ...]:
        """The names of the dimensions, in the order of the arrays' axes."""
        return self._dims

    @property
    def coords(self) -> Dict[str, NDArray[Any]]:
        """One read-only one-dimensional array per dimension (a new dict)."""
        return dict(self._coords)

    @property
    def quantities(self) -> Tuple[str, ...]:
        """The names of the quantities, as ``sweep`` was asked for them."""
        return tuple(self._data)

    @property
    def shape(self) -> Tuple[int, ...]:
        """The shape of every quantity's array: the lengths of the coordinates."""
        return tuple(self._coords[name].size for name in self._dims)

    @property
    def attrs(self) -> Dict[str, str]:
        """The attributes of the whole result (a new dict)."""
        return dict(self._attrs)

    @property
    def coord_attrs(self) -> Dict[str, Dict[str, str]]:
        """The attributes of each coordinate, such as ``"units"`` (new dicts)."""
        return {name: dict(values) for name, values in self._coord_attrs.items()}

    @property
    def data_attrs(self) -> Dict[str, Dict[str, str]]:
        """The attributes of each quantity, such as ``"units"`` (new dicts)."""
        return {name: dict(values) for name, values in self._data_attrs.items()}

    def __getitem__(self, quantity: str) -> NDArray[np.float64]:
        try:
            return self._data[quantity]
        except KeyError:
            raise KeyError(f"no quantity {quantity!r}; the result holds "
                           f"{', '.join(map(repr, self._data))}") from None

    def __contains__(self, quantity: object) -> bool:
        return quantity in self._data

    def __eq__(self, other: object) -> bool:
        """Equal dimensions, coordinates (values and types), attributes and
        quantities, NaN where the other has NaN."""
        import numpy as np

        if not isinstance(other, LabelledSweep):
            return NotImplemented
        return (
            self._dims == other._dims
            and self._attrs == other._attrs
            and self._coord_attrs == other._coord_attrs
            and self._data_attrs == other._data_attrs
            and tuple(self._data) == tuple(other._data)
            and all(self._coords[name].dtype == other._coords[name].dtype
                    and np.array_equal(self._coords[name], other._coords[name])
                    for name in self._dims)
            and all(np.array_equal(self._data[name], other._data[name], equal_nan=True)
                    for name in self._data)
        )

    def __ne__(self, other: object) -> bool:
        equal = self.__eq__(other)
        return equal if equal is NotImplemented else not equal

    __hash__ = None  # type: ignore[assignment]

    def __repr__(self) -> str:
        sizes = ", ".join(f"{name}: {self._coords[name].size}" for name in self._dims)
        return f"LabelledSweep({sizes}; quantities: {', '.join(self._data)})"

    def to_numpy(self) -> Dict[str, NDArray[Any]]:
        """Every coordinate and every quantity as a new NumPy array, in one
        dict: first the coordinates in the order of ``dims``, then the
        quantities (``np.savez(path, **result.to_numpy())`` writes them all).

        >>> import numpy as np
        >>> arrays = LabelledSweep({"neff": [[[2.8, np.nan]]]},
        ...     {"polarization": ["TE"], "wavelength": [1.55], "mode": [0, 1]},
        ...     ("polarization", "wavelength", "mode")).to_numpy()
        >>> list(arrays), arrays["neff"].shape
        (['polarization', 'wavelength', 'mode', 'neff'], (1, 1, 2))
        """
        arrays = {name: self._coords[name].copy() for name in self._dims}
        arrays.update((name, values.copy()) for name, values in self._data.items())
        return arrays

    def to_xarray(self) -> Any:
        """The result as an ``xarray.Dataset``: one data variable per quantity
        over ``dims``, one coordinate per dimension, and the attributes.

        Raises:
            ImportError: xarray is not installed (``pip install 'ondulo[xarray]'``).
        """
        xarray = _import_xarray("LabelledSweep.to_xarray")
        return xarray.Dataset(
            {name: (self._dims, values.copy(), dict(self._data_attrs[name]))
             for name, values in self._data.items()},
            coords={name: (name, self._coords[name].copy(), dict(self._coord_attrs[name]))
                    for name in self._dims},
            attrs=dict(self._attrs),
        )

    @classmethod
    def from_xarray(cls, dataset: Any) -> "LabelledSweep":
        """A result from an ``xarray.Dataset`` laid out as ``to_xarray`` makes it."""
        variables = list(dataset.data_vars)
        if not variables:
            raise ValueError("argument 'dataset': holds no quantity")
        dims = tuple(str(name) for name in dataset[variables[0]].dims)
        return cls(
            {str(name): dataset[name].values for name in variables},
            {name: dataset[name].values for name in dims},
            dims,
            attrs={str(key): value for key, value in dataset.attrs.items()},
            coord_attrs={name: dict(dataset[name].attrs) for name in dims},
            data_attrs={str(name): dict(dataset[name].attrs) for name in variables},
        )

    def save(self, path: PathLike, *, format: Optional[str] = None) -> str:
        """Write the result to ``path`` and return the format used.

        ``format``: ``"netcdf"`` (through xarray, with a NetCDF back end such
        as h5netcdf: ``pip install 'ondulo[xarray]'``), ``"npz"`` (NumPy alone)
        or ``None``: ``"npz"`` for a path ending in ``.npz``, ``"netcdf"`` for
        ``.nc`` and when xarray is installed, ``"npz"`` otherwise. The file
        is written at ``path`` as given (no suffix is added). ``load_sweep``
        reads either back with the same coordinates, values and attributes.

        Raises:
            ValueError: an unknown ``format``.
            ImportError: NetCDF asked for (``format="netcdf"`` or a ``.nc``
                path) without xarray.
        """
        chosen = self._format_for(path, format)
        if chosen == "netcdf":
            self.to_xarray().to_netcdf(path)
            return chosen
        import numpy as np

        meta = {
            "layout": _NPZ_LAYOUT,
            "dims": list(self._dims),
            "quantities": list(self._data),
            "attrs": self._attrs,
            "coord_attrs": self._coord_attrs,
            "data_attrs": self._data_attrs,
        }
        arrays: Dict[str, Any] = {_NPZ_META: np.array(json.dumps(meta))}
        arrays.update((f"coord_{number}", self._coords[name]) for number, name in enumerate(self._dims))
        arrays.update((f"data_{number}", values) for number, values in enumerate(self._data.values()))
        with open(path, "wb") as file:
            np.savez(file, **arrays)
        return chosen

    @staticmethod
    def _format_for(path: PathLike, format: Optional[str]) -> str:
        if format is not None:
            if format not in FORMATS:
                raise ValueError(f"argument 'format': expected 'netcdf', 'npz' or None, not {format!r}")
            if format == "netcdf":
                _import_xarray("saving as NetCDF")
            return format
        suffix = os.path.splitext(os.fspath(path))[1].lower()
        if suffix == ".npz":
            return "npz"
        if suffix in _NETCDF_SUFFIXES:
            _import_xarray(f"saving to a {suffix} file")
            return "netcdf"
        try:
            import xarray  # noqa: F401
        except ImportError:
            return "npz"
        return "netcdf"

    @classmethod
    def load(cls, path: PathLike) -> "LabelledSweep":
        """The result that ``save`` wrote to ``path`` (either format, told
        apart by the file's contents). The same as ``load_sweep(path)``."""
        with open(path, "rb") as file:
            start = file.read(8)
        if start.startswith(b"PK"):
            return cls._load_npz(path)
        if start.startswith(b"CDF") or start.startswith(b"\x89HDF"):
            xarray = _import_xarray("reading a NetCDF file")
            with xarray.open_dataset(path) as dataset:
                return cls.from_xarray(dataset.load())
        raise ValueError(f"argument 'path': {os.fspath(path)!r} is neither NetCDF nor .npz")

    @classmethod
    def _load_npz(cls, path: PathLike) -> "LabelledSweep":
        import numpy as np

        with np.load(path, allow_pickle=False) as archive:
            if _NPZ_META not in archive.files:
                raise ValueError(f"argument 'path': {os.fspath(path)!r} is a .npz file, but not "
                                 "one that LabelledSweep.save wrote")
            meta = json.loads(str(archive[_NPZ_META]))
            if meta.get("layout") != _NPZ_LAYOUT:
                raise ValueError(f"argument 'path': {os.fspath(path)!r} has an unknown layout "
                                 f"{meta.get('layout')!r}")
            dims = meta["dims"]
            return cls(
                {name: archive[f"data_{number}"] for number, name in enumerate(meta["quantities"])},
                {name: archive[f"coord_{number}"] for number, name in enumerate(dims)},
                dims,
                attrs=meta["attrs"],
                coord_attrs=meta["coord_attrs"],
                data_attrs=meta["data_attrs"],
            )


def load_sweep(path: PathLike) -> LabelledSweep:
    """A ``LabelledSweep`` that ``LabelledSweep.save`` wrote, from NetCDF
    (needs xarray) or ``.npz``.

    >>> import os, tempfile
    >>> import numpy as np
    >>> result = LabelledSweep({"neff": [[[2.8, np.nan]]]},
    ...     {"polarization": ["TE"], "wavelength": [1.55], "mode": [0, 1]},
    ...     ("polarization", "wavelength", "mode"), coord_attrs={"wavelength": {"units": "um"}})
    >>> path = os.path.join(tempfile.mkdtemp(), "modes.npz")
    >>> result.save(path)
    'npz'
    >>> load_sweep(path) == result
    True
    """
    return LabelledSweep.load(path)
