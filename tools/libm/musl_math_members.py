"""Which members of musl's libc.a make up its mathematics library.

    python3 musl_math_members.py NM LIBC_A MATH_H

Prints, one per line, the archive members that define a function declared
in musl's math.h, and the members those need in turn (argument reduction,
shared kernels such as __sin and __rem_pio2, data tables, the __math_*
error helpers). The rest of the C library stays out: linked into a program
whose C library is another build of musl, the maths members use that
library's memcpy, floating-point environment and stack-protector guard.

Fails if a maths member needs a symbol that neither the maths members nor
the C library's shared pieces named below provide, so that a new musl that
moves code around is noticed rather than linked half-way.
"""
import re
import subprocess
import sys

# Members outside the mathematics library that maths members refer to. The
# program's own C library provides them: Debian builds musl with the stack
# protector (sin refers to __stack_chk_guard), nearbyint clears the
# floating-point exceptions, and the compiler copies structures with memcpy.
C_LIBRARY_SYMBOLS = {"__stack_chk_guard", "__stack_chk_fail", "memcpy", "feclearexcept",
                     "fetestexcept", "feraiseexcept", "fegetround", "fesetround"}
# Symbols of the linker and of the compiler's run-time library.
RUNTIME_SYMBOL = re.compile(r"^(_GLOBAL_OFFSET_TABLE_|__aeabi_\w+)$")

NM_LINE = re.compile(r"^[^:]+:([^:]+):\s*[0-9a-fA-F]*\s+(\S)\s+(\S+)$")


def main(nm, libc, math_h):
    listing = subprocess.run([nm, "-A", libc], capture_output=True, text=True, check=True).stdout
    defined_by = {}
    needs = {}
    for line in listing.splitlines():
        match = NM_LINE.match(line)
        if not match:
            continue
        member, kind, symbol = match.groups()
        needs.setdefault(member, set())
        if kind == "U":
            needs[member].add(symbol)
        elif kind.isupper():
            defined_by.setdefault(symbol, member)

    with open(math_h, encoding="utf-8") as header:
        declared = set(re.findall(r"\b([a-z_][a-z_0-9]*)\s*\(", header.read()))
    selected = {defined_by[name] for name in declared if name in defined_by}
    if not {"sin", "exp", "hypot"} <= {s for s, m in defined_by.items() if m in selected}:
        sys.exit(f"{libc}: no sin, exp or hypot among the members for {math_h}")

    pending = sorted(selected)
    while pending:
        member = pending.pop()
        for symbol in sorted(needs[member]):
            if symbol in C_LIBRARY_SYMBOLS or RUNTIME_SYMBOL.match(symbol):
                continue
            provider = defined_by.get(symbol)
            if provider is None:
                sys.exit(f"{libc}: {member} needs {symbol}, which no member defines")
            if provider not in selected:
                selected.add(provider)
                pending.append(provider)

    for member in sorted(selected):
        print(member)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
