#!/usr/bin/env python3
"""packaging_windows.py BUILD_DIR WINE_RUN WINE_PREFIX VERSION: CPack in the
Windows build makes randfile-VERSION-win64.zip, which holds randfile.exe, the
manual as plain text with Windows line ends, and the licence; the program
taken from the archive runs under Wine."""
import os
import subprocess
import sys
import tempfile
import zipfile

build_dir, wine_run, wine_prefix, version = sys.argv[1:5]
folder = "randfile-%s-win64" % version
with tempfile.TemporaryDirectory() as scratch:
    subprocess.run(["cpack", "--config", os.path.join(build_dir, "CPackConfig.cmake"), "-B", scratch],
                   check=True, stdout=subprocess.DEVNULL, cwd=scratch)
    archive = os.path.join(scratch, folder + ".zip")
    with zipfile.ZipFile(archive) as package:
        names = sorted(name for name in package.namelist() if not name.endswith("/"))
        expected = [folder + "/" + name for name in ("LICENSE", "randfile.exe", "randfile.txt")]
        if names != expected:
            sys.exit("the archive holds %s, not %s" % (names, expected))
        manual = package.read(folder + "/randfile.txt")
        if ("randfile %s" % version).encode() not in manual or b"SYNOPSIS" not in manual or b"EXIT STATUS" not in manual or b"\x08" in manual:
            sys.exit("randfile.txt is not the manual page as plain text")
        if manual.count(b"\n") != manual.count(b"\r\n"):
            sys.exit("randfile.txt has lines that do not end with a carriage return and a line feed")
        if b"MIT License" not in package.read(folder + "/LICENSE"):
            sys.exit("LICENSE is not the licence")
        package.extractall(scratch)
    program = os.path.join(scratch, folder, "randfile.exe")
    output = os.path.join(scratch, "out.bin")
    result = subprocess.run([wine_run, wine_prefix, program, "3", "K", output], stdout=subprocess.PIPE, timeout=120)
    if result.returncode != 0 or result.stdout != b"3072\r" or os.path.getsize(output) != 3072:
        sys.exit("the packaged randfile.exe did not run: %r" % (result,))
print("packaging: %s.zip holds the program, its manual and licence, and the program runs" % folder)
