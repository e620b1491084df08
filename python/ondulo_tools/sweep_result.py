"""``LabelledSweep``: quantities of guided modes on a labelled grid, with
conversion to NumPy and xarray, and saving to NetCDF or ``.npz``."""
from __future__ import annotations

import hashlib
import json
import os
import secrets
import stat
import struct
import zipfile
from typing import TYPE_CHECKING, Any, Dict, Mapping, Optional, Sequence, Tuple, Union

if TYPE_CHECKING:
    import numpy as np
    from numpy.typing import ArrayLike, NDArray

#: What ``save`` writes and ``load_sweep`` reads.
FORMATS = ("netcdf", "npz")

_NETCDF_SUFFIXES = (".nc", ".nc4", ".cdf", ".netcdf")
_NPZ_META = "meta"
_NPZ_LAYOUT = "ondulo_tools.LabelledSweep/2"
#: The layout before the checksum: read, since a torn or damaged .npz fails
#: the zip file's own checks (its directory is written last, and every member
#: carries a CRC-32).
_NPZ_LAYOUT_WITHOUT_CHECKSUM = "ondulo_tools.LabelledSweep/1"
#: The global attribute of a NetCDF file that holds the checksum of its contents.
_NETCDF_CHECKSUM = "ondulo_tools_checksum"
_CHECKSUM_PREFIX = "sha256:"

#: What ``load_sweep`` reads at most by default: the arrays' bytes once
#: decompressed, as the file declares them before anything is read.
MAX_LOAD_BYTES = 1 << 30
#: The most members, and the largest zip directory and JSON description, of a
#: .npz file that ``load_sweep`` reads (a sweep has a few members).
_NPZ_MAX_MEMBERS = 4096
_NPZ_MAX_DIRECTORY = 1 << 20
_NPZ_MAX_META = 1 << 20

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


def _data_array(given: Any) -> "NDArray[Any]":
    """A quantity as float64, or as complex128 when its values are complex."""
    import numpy as np

    array = np.asarray(given)
    if array.dtype.kind == "c":
        return np.array(array, dtype=np.complex128)
    return np.array(array, dtype=np.float64)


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
    array of shape ``shape`` (complex128 for complex values), NaN where that
    mode is not guided. The arrays are read-only, in the machine's byte
    order; a coordinate of anything but real numbers or text (bytes, objects,
    dates, complex numbers), which no file would give back, is a TypeError.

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
            if values.dtype.kind not in "biufU":
                # what load_sweep reads back: bytes, objects, dates or complex
                # numbers would save into a file that it refuses
                raise TypeError(f"coordinate '{name}' must hold real numbers or text, not "
                                f"{values.dtype} values")
            # in the machine's byte order, as every format reads it back
            coordinate_arrays[name] = _frozen(values.astype(values.dtype.newbyteorder("="), copy=False))
        shape = tuple(coordinate_arrays[name].size for name in names)
        data_arrays: Dict[str, NDArray[np.float64]] = {}
        for quantity, given in data.items():
            if quantity in coordinate_arrays:
                raise ValueError(f"quantity '{quantity}' has the name of a dimension")
            array = _data_array(given)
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
            attrs={str(key): value for key, value in dataset.attrs.items()
                   if key != _NETCDF_CHECKSUM},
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

        The file is replaced whole or not at all: the data go to a new file
        in the same folder, which is flushed to the disk and then renamed
        over ``path``. A save that is interrupted (the process killed, the
        disk full) leaves any earlier file at ``path`` as it was. Both
        formats carry a SHA-256 checksum of the contents, which
        ``load_sweep`` checks.

        Raises:
            ValueError: an unknown ``format``.
            ImportError: NetCDF asked for (``format="netcdf"`` or a ``.nc``
                path) without xarray.
            OSError: the file cannot be written (the earlier file is kept).
        """
        chosen = self._format_for(path, format)
        checksum = _CHECKSUM_PREFIX + self._checksum()
        if chosen == "netcdf":
            dataset = self.to_xarray()
            dataset.attrs[_NETCDF_CHECKSUM] = checksum
            # No fill value: every value is written, NaN as NaN.
            encoding = {name: {"_FillValue": None} for name in dataset.variables}
            options: Dict[str, Any] = {}
            if any(values.dtype.kind == "c" for values in self._data.values()):
                options = {"engine": "netcdf4", "auto_complex": True}

            def write_netcdf(temporary: str) -> None:
                dataset.to_netcdf(temporary, encoding=encoding, **options)

            _replace_atomically(path, write_netcdf)
            return chosen
        import numpy as np

        meta = {
            "layout": _NPZ_LAYOUT,
            "dims": list(self._dims),
            "quantities": list(self._data),
            "attrs": self._attrs,
            "coord_attrs": self._coord_attrs,
            "data_attrs": self._data_attrs,
            "checksum": checksum,
        }
        arrays: Dict[str, Any] = {_NPZ_META: np.array(json.dumps(meta))}
        arrays.update((f"coord_{number}", self._coords[name]) for number, name in enumerate(self._dims))
        arrays.update((f"data_{number}", values) for number, values in enumerate(self._data.values()))

        def write_npz(temporary: str) -> None:
            with open(temporary, "wb") as file:
                np.savez(file, **arrays)

        _replace_atomically(path, write_npz)
        return chosen

    def _checksum(self) -> str:
        """The SHA-256 of everything the result holds, in hexadecimal: the
        same for a result and the one that ``load_sweep`` reads back."""
        digest = hashlib.sha256()
        description = {"dims": list(self._dims), "quantities": list(self._data), "attrs": self._attrs,
                       "coord_attrs": self._coord_attrs, "data_attrs": self._data_attrs}
        digest.update(json.dumps(description, sort_keys=True).encode("utf-8"))
        for name in self._dims:
            _digest_array(digest, self._coords[name])
        for values in self._data.values():
            _digest_array(digest, values)
        return digest.hexdigest()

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
    def load(cls, path: PathLike, *, max_bytes: int = MAX_LOAD_BYTES) -> "LabelledSweep":
        """The result that ``save`` wrote to ``path`` (either format, told
        apart by the file's contents). The same as ``load_sweep(path)``."""
        where = os.fspath(path)
        if isinstance(max_bytes, bool) or not isinstance(max_bytes, int):
            raise TypeError(f"argument 'max_bytes' must be int, not {type(max_bytes).__name__}")
        if max_bytes < 0:
            raise ValueError(f"argument 'max_bytes' must be at least 0, not {max_bytes}")
        with open(path, "rb") as file:
            start = file.read(8)
        netcdf = start.startswith(b"CDF") or start.startswith(b"\x89HDF")
        xarray = _import_xarray("reading a NetCDF file") if netcdf else None
        try:
            if start.startswith(b"PK"):
                return cls._load_npz(where, max_bytes)
            if netcdf:
                return cls._load_netcdf(where, max_bytes, xarray)
            raise _Refused("it is neither NetCDF nor .npz")
        except MemoryError:
            raise
        except _Refused as error:
            raise ValueError(f"cannot load a sweep from {where!r}: {error}") from None
        except Exception as error:
            # The reader's own message may quote what it read (a damaged
            # member name of any length): cut short.
            said = str(error)
            if len(said) > 200:
                said = said[:197] + "..."
            raise ValueError(f"cannot load a sweep from {where!r}: it is damaged or not a file that "
                             f"LabelledSweep.save wrote ({type(error).__name__}: {said})") from error

    @classmethod
    def _load_npz(cls, where: str, max_bytes: int) -> "LabelledSweep":
        with open(where, "rb") as file:
            _check_zip_directory(file)
            with zipfile.ZipFile(file) as archive:
                members: Dict[str, zipfile.ZipInfo] = {}
                for info in archive.infolist():
                    if not info.filename.endswith(".npy") or info.filename[:-4] in members:
                        raise _Refused(f"it is a .npz file, but not one that LabelledSweep.save wrote "
                                       f"(member {info.filename!r})")
                    members[info.filename[:-4]] = info
                if _NPZ_META not in members:
                    raise _Refused("it is a .npz file, but not one that LabelledSweep.save wrote")
                meta = _npz_meta(archive, members[_NPZ_META])
                dims, quantities = meta["dims"], meta["quantities"]
                names = {f"coord_{number}": name for number, name in enumerate(dims)}
                names.update((f"data_{number}", name) for number, name in enumerate(quantities))
                if set(members) != set(names) | {_NPZ_META}:
                    raise _Refused(f"its arrays {sorted(set(members) - {_NPZ_META})} are not those its "
                                   f"description names: {sorted(names)}")
                headers = {member: _npy_header(archive, members[member], names[member])
                           for member in names}
                shape = []
                for number, name in enumerate(dims):
                    coordinate_shape, dtype = headers[f"coord_{number}"]
                    if len(coordinate_shape) != 1 or dtype.kind not in "biufU":
                        raise _Refused(f"coordinate {name!r} is an array of {dtype} of shape "
                                       f"{coordinate_shape}, not a one-dimensional array of numbers or text")
                    shape.append(coordinate_shape[0])
                for number, name in enumerate(quantities):
                    data_shape, dtype = headers[f"data_{number}"]
                    if dtype.kind not in "fc" or dtype.itemsize != (8 if dtype.kind == "f" else 16):
                        raise _Refused(f"quantity {name!r} is an array of {dtype}, not float64 or complex128")
                    if data_shape != tuple(shape):
                        raise _Refused(f"quantity {name!r} has the shape {data_shape}, not the "
                                       f"coordinates' {tuple(shape)}")
                declared = sum(_product(member_shape) * dtype.itemsize
                               for member_shape, dtype in headers.values())
                if declared > max_bytes:
                    raise _Refused(f"its arrays declare {declared} bytes, more than max_bytes={max_bytes}")
                arrays = {member: _npy_array(archive, members[member]) for member in names}
        result = cls(
            {name: arrays[f"data_{number}"] for number, name in enumerate(quantities)},
            {name: arrays[f"coord_{number}"] for number, name in enumerate(dims)},
            dims,
            attrs=meta["attrs"],
            coord_attrs=meta["coord_attrs"],
            data_attrs=meta["data_attrs"],
        )
        if meta["layout"] == _NPZ_LAYOUT:
            _verify(result, meta["checksum"])
        return result

    @classmethod
    def _load_netcdf(cls, where: str, max_bytes: int, xarray: Any) -> "LabelledSweep":
        import importlib.util
        import inspect

        # Values as stored: no time decoding (a "units" attribute such as
        # "days since 2000-01-01" or "seconds" would turn a coordinate into
        # dates or durations), no masking or scaling by attributes.
        options: Dict[str, Any] = {"decode_times": False, "decode_timedelta": False,
                                   "mask_and_scale": False}
        if "create_default_indexes" in inspect.signature(xarray.open_dataset).parameters:
            options["create_default_indexes"] = False   # no coordinate is read before the checks
        if importlib.util.find_spec("netCDF4") is not None:
            options.update(engine="netcdf4", auto_complex=True)
        with xarray.open_dataset(where, **options) as dataset:
            _check_netcdf_layout(dataset, max_bytes)
            dataset.load()
            checksum = dataset.attrs.get(_NETCDF_CHECKSUM)
            result = cls.from_xarray(dataset)
        if checksum is None:
            raise _Refused("it holds no checksum: a file that an earlier version or another program "
                           "wrote, or one whose save did not finish (LabelledSweep.from_xarray("
                           "xarray.open_dataset(path)) reads it without the check)")
        _verify(result, checksum)
        return result


class _Refused(ValueError):
    """What is wrong with a file that ``load_sweep`` refuses (its message
    gets the file's name in front)."""


def _product(shape: Sequence[int]) -> int:
    count = 1
    for size in shape:
        count *= int(size)
    return count


def _digest_array(digest: Any, array: "NDArray[Any]") -> None:
    """Feed an array's type, shape and values to ``digest``; text as text,
    whatever the width of its NumPy type."""
    import numpy as np

    if array.dtype.kind == "U":
        digest.update(f"text{array.shape}:".encode("utf-8"))
        digest.update(json.dumps(array.tolist()).encode("utf-8"))
        return
    canonical = np.ascontiguousarray(array, dtype=array.dtype.newbyteorder("<"))
    digest.update(f"{canonical.dtype.str}{canonical.shape}:".encode("utf-8"))
    digest.update(canonical.reshape(-1).view(np.uint8))


def _verify(result: LabelledSweep, checksum: Any) -> None:
    if not isinstance(checksum, str) or not checksum.startswith(_CHECKSUM_PREFIX):
        raise _Refused(f"its checksum {checksum!r} is not a SHA-256 checksum")
    if result._checksum() != checksum[len(_CHECKSUM_PREFIX):]:
        raise _Refused("its contents do not match its checksum: the file is incomplete (a save that "
                       "did not finish) or damaged")


def _replace_atomically(path: PathLike, write: Any) -> None:
    """Call ``write`` with the name of a new file beside ``path``, flush that
    file to the disk and rename it over ``path``: the file at ``path`` is
    either the old one or the whole new one. A symbolic link at ``path``
    stays, and the file it points to is replaced."""
    target = os.path.realpath(os.fspath(path))
    folder = os.path.dirname(target)
    temporary = os.path.join(folder, f".{os.path.basename(target)}.{secrets.token_hex(6)}.tmp")
    # Created as open(path, "wb") would create it (the umask applies); an
    # existing file's permissions carry over.
    os.close(os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL | getattr(os, "O_BINARY", 0), 0o666))
    try:
        try:
            os.chmod(temporary, stat.S_IMODE(os.stat(target).st_mode))
        except FileNotFoundError:
            pass
        write(temporary)
        with open(temporary, "rb+") as file:
            os.fsync(file.fileno())
        os.replace(temporary, target)
    except BaseException:
        try:
            os.remove(temporary)
        except OSError:
            pass
        raise
    try:   # the rename itself, where the system lets a folder be flushed
        descriptor = os.open(folder, os.O_RDONLY)
    except OSError:
        return
    try:
        os.fsync(descriptor)
    except OSError:
        pass
    finally:
        os.close(descriptor)


def _check_zip_directory(file: Any) -> None:
    """Refuse a zip file whose directory is not at its end (a torn file) or
    would take much memory to read (more members than a sweep has)."""
    file.seek(0, os.SEEK_END)
    size = file.tell()
    end = b""
    if size >= 22:
        file.seek(size - 22)
        end = file.read(22)
    if not end.startswith(b"PK\x05\x06"):
        raise _Refused("it has no zip directory at its end: it is incomplete (a save that did not "
                       "finish) or damaged")
    members, directory = struct.unpack("<HI", end[10:16])
    if size >= 42:
        file.seek(size - 42)
        locator = file.read(20)
        if locator.startswith(b"PK\x06\x07"):   # a zip64 directory: its own counts apply
            file.seek(struct.unpack("<Q", locator[8:16])[0])
            record = file.read(56)
            if not record.startswith(b"PK\x06\x06"):
                raise _Refused("its zip64 directory record is missing: it is damaged")
            members, directory = struct.unpack("<QQ", record[32:48])
    if members > _NPZ_MAX_MEMBERS or directory > _NPZ_MAX_DIRECTORY:
        raise _Refused(f"its zip directory lists {members} members in {directory} bytes; a sweep "
                       f"has a few (at most {_NPZ_MAX_MEMBERS}, {_NPZ_MAX_DIRECTORY} bytes)")


def _npy_header(archive: zipfile.ZipFile, info: zipfile.ZipInfo, what: str) -> Tuple[Tuple[int, ...], Any]:
    """The shape and type that a member's .npy header declares, read without
    its data; only plain arrays in C order with no objects pass."""
    import numpy as np

    with archive.open(info) as stream:
        version = np.lib.format.read_magic(stream)
        if version == (1, 0):
            shape, fortran_order, dtype = np.lib.format.read_array_header_1_0(stream)
        elif version == (2, 0):
            shape, fortran_order, dtype = np.lib.format.read_array_header_2_0(stream)
        else:
            raise _Refused(f"array {what!r} has the .npy version {version}")
    if dtype.hasobject or dtype.fields is not None or dtype.subdtype is not None or fortran_order:
        raise _Refused(f"array {what!r} is of the type {dtype}" + (" in Fortran order" if fortran_order else ""))
    # The header itself takes at most 64 KiB: a member that declares more
    # than its array and header is not one that numpy wrote.
    if info.file_size > _product(shape) * dtype.itemsize + 65536:
        raise _Refused(f"array {what!r} declares {info.file_size} bytes for an array of "
                       f"{_product(shape) * dtype.itemsize}")
    return tuple(shape), dtype


def _npy_array(archive: zipfile.ZipFile, info: zipfile.ZipInfo) -> "NDArray[Any]":
    import numpy as np

    with archive.open(info) as stream:
        return np.lib.format.read_array(stream, allow_pickle=False)


def _npz_meta(archive: zipfile.ZipFile, info: zipfile.ZipInfo) -> Dict[str, Any]:
    """The JSON description of a .npz file, each field of the expected type."""
    shape, dtype = _npy_header(archive, info, _NPZ_META)
    if shape != () or dtype.kind != "U" or dtype.itemsize > _NPZ_MAX_META:
        raise _Refused(f"its description is an array of {dtype} of shape {shape}, not a short text")
    meta = json.loads(str(_npy_array(archive, info)))
    if not isinstance(meta, dict):
        raise _Refused("its description is not a JSON object")
    layout = meta.get("layout")
    if layout not in (_NPZ_LAYOUT, _NPZ_LAYOUT_WITHOUT_CHECKSUM):
        raise _Refused(f"it has an unknown layout {layout!r}")
    fields = {"dims": list, "quantities": list, "attrs": dict, "coord_attrs": dict, "data_attrs": dict}
    if layout == _NPZ_LAYOUT:
        fields["checksum"] = str
    for field, kind in fields.items():
        if not isinstance(meta.get(field), kind):
            raise _Refused(f"the field {field!r} of its description is {meta.get(field)!r}, "
                           f"not a {kind.__name__}")
    for field in ("dims", "quantities"):
        if not all(isinstance(name, str) for name in meta[field]):
            raise _Refused(f"the field {field!r} of its description holds other things than names")
    for field in ("coord_attrs", "data_attrs"):
        if not all(isinstance(value, dict) for value in meta[field].values()):
            raise _Refused(f"the field {field!r} of its description holds other things than attributes")
    return meta


def _check_netcdf_layout(dataset: Any, max_bytes: int) -> None:
    """Refuse a NetCDF dataset, before its values are read, whose variables
    are not laid out as ``save`` writes them or declare too many bytes."""
    variables = list(dataset.data_vars)
    if not variables:
        raise _Refused("it holds no quantity")
    dims = tuple(dataset[variables[0]].dims)
    for name in variables:
        variable = dataset[name]
        if tuple(variable.dims) != dims:
            raise _Refused(f"quantity {name!r} has the dimensions {tuple(variable.dims)}, not {dims}")
        if variable.dtype.kind not in "fc" or variable.dtype.itemsize != (8 if variable.dtype.kind == "f" else 16):
            raise _Refused(f"quantity {name!r} is an array of {variable.dtype}, not float64 or complex128")
    for dim in dims:
        if dim not in dataset.variables:
            raise _Refused(f"the dimension {dim!r} has no coordinate")
        coordinate = dataset.variables[dim]
        if tuple(coordinate.dims) != (dim,) or coordinate.dtype.kind not in "biufUO":
            raise _Refused(f"coordinate {dim!r} is an array of {coordinate.dtype} over "
                           f"{tuple(coordinate.dims)}, not one of numbers or text over ({dim!r},)")
    declared = sum(_product(variable.shape) * max(variable.dtype.itemsize, 8)
                   for variable in dataset.variables.values())
    if declared > max_bytes:
        raise _Refused(f"its arrays declare {declared} bytes, more than max_bytes={max_bytes}")


def load_sweep(path: PathLike, *, max_bytes: int = MAX_LOAD_BYTES) -> LabelledSweep:
    """A ``LabelledSweep`` that ``LabelledSweep.save`` wrote, from NetCDF
    (needs xarray) or ``.npz``.

    Before reading any values, the file's arrays must declare at most
    ``max_bytes`` bytes in all once decompressed (1 GiB, ``MAX_LOAD_BYTES``,
    by default), and their types and shapes must be those of a sweep: float64
    or complex128 quantities of the coordinates' shape. Then the checksum
    that ``save`` stores must match the contents. NetCDF is parsed by the
    HDF5 and netCDF libraries: open only NetCDF files you trust.

    Raises:
        OSError: the file cannot be opened.
        ImportError: a NetCDF file without xarray.
        ValueError: the file is not a sweep that ``save`` wrote, is damaged,
            incomplete or too large; the message names the file and says why.
        TypeError, ValueError: ``max_bytes`` is not an int of at least 0.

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
    return LabelledSweep.load(path, max_bytes=max_bytes)
