"""The failure report, read in one place: its two lines, the source line its
address leads to, and the write loop's check there. Every suite and the
packaging tests read reports here; importing this reads nothing.

Run as a program, `reports.py ADDR2LINE PROGRAM MODULE SOURCE_DIR [windows]
< REPORT` serves the shell tests. It prints the tag of the check
(block-write) and the source line, FILE:LINE, that the report on standard
input leads to in PROGRAM (a program or its debug file).
"""
# SPDX-FileCopyrightText: 2026 the randfile authors
# SPDX-License-Identifier: MIT
import functools
import os
import re
import struct
import subprocess
import sys


def image_base(program):
    """The base a Windows program (or its debug file) was linked at, from
    its optional header: four bytes at offset 28 in a PE32 image, eight at
    offset 24 in a PE32+ one."""
    with open(program, "rb") as file:
        head = file.read(4096)
    header = struct.unpack_from("<I", head, 0x3C)[0] + 24
    magic = struct.unpack_from("<H", head, header)[0]
    if magic == 0x10B:
        return struct.unpack_from("<I", head, header + 28)[0]
    if magic == 0x20B:
        return struct.unpack_from("<Q", head, header + 24)[0]
    raise AssertionError("%s is no PE image (magic 0x%x)" % (program, magic))


def _module_bytes(module):
    return module if isinstance(module, bytes) else module.encode()


def first_line_pattern(module):
    """The report's first line, whose group is the address."""
    return rb"Exception EInOutError in module %s at ([0-9A-F]{8})\.\r\n" % re.escape(_module_bytes(module))


def report_of(stderr, module="randfile"):
    """The address and message of the failure report that is all of a run's
    standard error; `module` is the program file's name as the report gives
    it (randfile.exe on Windows), as text or as the bytes the console shows."""
    match = re.fullmatch(first_line_pattern(module) + rb"(.*)\r\n\r\n", stderr, re.S)
    if not match:
        raise AssertionError("not a failure report: %r" % stderr)
    return match.group(1).decode(), match.group(2).decode()


def source_line(address, program, addr2line, windows=False):
    """Where a report's address leads in `program`, as (file, line), or
    None when addr2line names no source line."""
    # Windows loads the program at the base it was linked at, and a report
    # gives its address as the offset from there; addr2line wants the
    # address itself.
    value = int(address, 16) + (image_base(program) if windows else 0)
    located = subprocess.run([addr2line, "-e", program, "0x%x" % value], stdout=subprocess.PIPE, check=True,
                             text=True).stdout
    match = re.search(r"([^\s:]+):(\d+)", located)
    return (match.group(1), int(match.group(2))) if match else None


@functools.lru_cache(maxsize=None)
def tagged_checks(source_dir):
    """The write loop's checks, each tag with its line in tool/WriteLoop.cpp,
    where each check is marked `// check: TAG`; read once."""
    with open(os.path.join(source_dir, "tool", "WriteLoop.cpp")) as source:
        tagged = [(match.group(1), number) for number, line in enumerate(source, 1)
                  for match in [re.search(r"// check: (\S+)$", line.rstrip())] if match]
    checks = dict(tagged)
    assert len(checks) == len(tagged), tagged
    return checks


def check_at(found, source_dir):
    """The tag of the write loop's check at a source line, (file, line) as
    source_line gives it, or None."""
    if not found or not found[0].endswith("WriteLoop.cpp"):
        return None
    return {line: tag for tag, line in tagged_checks(source_dir).items()}.get(found[1])


if __name__ == "__main__":
    addr2line, program, module, source_dir = sys.argv[1:5]
    address = report_of(sys.stdin.buffer.read(), module)[0]
    found = source_line(address, program, addr2line, windows=sys.argv[5:6] == ["windows"])
    if not found:
        sys.exit("the report's address %s leads to no source line of %s" % (address, program))
    print("%s %s:%d" % ((check_at(found, source_dir) or "no-check",) + found))
