"""What the tests measure of a process's memory, from /proc (Linux)."""


def status_kb(field, pid="self"):
    """A size from /proc/PID/status, such as VmHWM (peak resident) or VmRSS, in kB."""
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise KeyError(field)


def under_address_sanitizer():
    """True when AddressSanitizer's runtime is loaded: it keeps freed memory
    in quarantine, so resident sizes say nothing about leaks there, and it
    checks for leaks itself."""
    with open("/proc/self/maps") as maps:
        return any("libasan" in line for line in maps)
