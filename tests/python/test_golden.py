"""The module gives the bits of the golden table that the C++ core gives on
x86-64 and on the ARM target (tests/golden/values.txt).

The comparison runs in a child process with glibc's FMA and AVX2 variants of
its maths functions turned off, since glibc chooses them when a process
starts; with them, some field samples differ in their last bits.
"""
import math
import os
import pathlib
import struct
import subprocess
import sys

TABLE = pathlib.Path(__file__).resolve().parents[1] / "golden" / "values.txt"

CHILD = r"""
import math, re, struct, sys
from ondulo import Layer, MultiLayer, Polarization

def value(text):
    return struct.unpack("<d", struct.pack("<Q", int(text, 16)))[0]

def bits(x):
    return "0x%016x" % struct.unpack("<Q", struct.pack("<d", x))[0]

entries = []
for line in open(sys.argv[1]):
    if line.strip() and not line.startswith("#"):
        key, _, text = line.rstrip("\n").partition(" = ")
        entries.append((key, text))

omega = None
stacks, found, fields = {}, {}, {}
checked = 0
for key, text in entries:
    words = key.split()
    if key == "omega":
        omega = value(text)
        continue
    if words[0] == "stack":
        layers = [Layer(*map(float, pair.split("/"))) for pair in text.split()]
        stacks[words[1]] = MultiLayer(layers)
        continue
    stack, polarization = stacks[words[0]], getattr(Polarization, words[1])
    if words[2] == "modes":
        count = int(text)
        found[key] = [stack.neff(omega, polarization, m) for m in range(count)]
        try:
            stack.neff(omega, polarization, count)
            print("%s: a mode beyond the %d listed" % (key, count))
        except Exception:
            pass
        continue
    m = re.fullmatch(r"neff\[(\d+)\]", words[2])
    if m:
        actual = found[" ".join(words[:2]) + " modes"][int(m.group(1))]
    elif words[2] == "mode":
        mode = int(words[3])
        profile = fields.get((words[0], words[1], mode))
        if profile is None:
            profile = fields[(words[0], words[1], mode)] = stack.field(omega, polarization, mode)
        if words[4] == "samples":
            if len(profile.x) != int(text):
                print("%s: %d, not %s" % (key, len(profile.x), text))
            continue
        name, index = re.fullmatch(r"(\w+)\[(\d+)\]", words[4]).groups()
        sample = getattr(profile, name)[int(index)]
        actual = sample.real if words[5] == "re" else sample.imag
    else:
        print("unknown entry: " + key)
        continue
    expected = value(text)
    checked += 1
    if not (math.isnan(expected) and math.isnan(actual)) and bits(actual) != text:
        print("%s: table %s, module %s" % (key, text, bits(actual)))
print("checked", checked)
"""


def test_the_module_gives_the_golden_bits():
    env = dict(os.environ, GLIBC_TUNABLES="glibc.cpu.hwcaps=-FMA,-AVX2")
    result = subprocess.run(
        [sys.executable, "-c", CHILD, str(TABLE)], capture_output=True, text=True, timeout=300, env=env
    )
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    assert lines[-1].startswith("checked ") and int(lines[-1].split()[1]) > 500, result.stdout
    assert lines[:-1] == []
