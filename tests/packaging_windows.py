#!/usr/bin/env python3
"""packaging_windows.py SOURCE_DIR BUILD_DIR WINE_RUN WINE_PREFIX VERSION TARGET
OBJDUMP OBJCOPY ADDR2LINE NM: CPack in the Windows build makes
randfile-VERSION-TARGET.zip (win64 or win32), which holds randfile.exe,
stripped, and four texts with Windows line ends. They are the manual as
plain text without hyphenation, a README whose example runs, the licence and
the third parties' notice. Each zip has its checksum file beside it.
It also makes randfile-VERSION-TARGET-debug.zip, which holds the program's
debug file alone, named by the program's debuglink. THIRD-PARTY.txt names
what the program holds of libgcc. The program taken from the archive runs under
Wine, and the address of its report into a full device, resolved with the
debug file alone, leads to the write loop's check that failed. OBJDUMP,
OBJCOPY, ADDR2LINE and NM are the build's own, which read its target's
images."""
# SPDX-FileCopyrightText: 2026 the randfile authors
# SPDX-License-Identifier: MIT
import os
import hashlib
import re
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "e2e"))
import reports  # noqa: E402



def manual_lookup(manual, version, target, addr2line, address):
    """The commands of the manual's example of the Windows lookup, as the
    page prints them, for this target's zips and lookup tool, with this
    address in place of the example's."""
    with open(manual) as page:
        blocks = re.findall(r"^\.EX\n(.*?)^\.EE$", page.read(), re.M | re.S)
    lines = [block for block in blocks if "mingw32-addr2line" in block.replace("\\-", "-")]
    if len(lines) != 1:
        sys.exit("the manual has %d examples of the Windows lookup, not one" % len(lines))
    commands = lines[0].replace("\\-", "-").replace("@PROJECT_VERSION@", version).splitlines()
    if target == "win32":
        commands = [command.replace("win64", "win32").replace("x86_64-w64-mingw32-", "i686-w64-mingw32-")
                    for command in commands]
    lookup = commands[-1].split()
    if os.path.basename(addr2line) != lookup[0] or not re.fullmatch(r"0x[0-9A-F]+", lookup[-1]):
        sys.exit("the manual's lookup %r is not %s on an address" % (commands[-1], addr2line))
    commands[-1] = " ".join(lookup[:-1] + ["0x%X" % address])
    return commands


source_dir, build_dir, wine_run, wine_prefix, version, target, objdump, objcopy, addr2line, nm = sys.argv[1:11]
folder = "randfile-%s-%s" % (version, target)
with tempfile.TemporaryDirectory() as scratch:
    subprocess.run(["cpack", "--config", os.path.join(build_dir, "CPackConfig.cmake"), "-B", scratch],
                   check=True, stdout=subprocess.DEVNULL, cwd=scratch)
    archive = os.path.join(scratch, folder + ".zip")
    for name in (folder + ".zip", folder + "-debug.zip"):
        with open(os.path.join(scratch, name), "rb") as made, open(os.path.join(scratch, name + ".sha256")) as sums:
            if sums.read() != "%s  %s\n" % (hashlib.sha256(made.read()).hexdigest(), name):
                sys.exit("%s.sha256 does not hold the checksum of %s" % (name, name))
    texts = ("LICENSE.txt", "README.txt", "THIRD-PARTY.txt", "randfile.txt")
    with zipfile.ZipFile(archive) as package:
        names = sorted(name for name in package.namelist() if not name.endswith("/"))
        expected = sorted(folder + "/" + name for name in texts + ("randfile.exe",))
        if names != expected:
            sys.exit("the archive holds %s, not %s" % (names, expected))
        # Notepad before Windows 10 shows a file of bare line feeds as one line.
        for name in texts:
            text = package.read(folder + "/" + name)
            if text.count(b"\n") != text.count(b"\r\n") or text.count(b"\r") != text.count(b"\r\n"):
                sys.exit("%s has lines that do not end with a carriage return and a line feed" % name)
        manual = package.read(folder + "/randfile.txt").decode("ascii")
        if "randfile %s" % version not in manual or "SYNOPSIS" not in manual or "EXIT STATUS" not in manual or \
                "\x08" in manual:
            sys.exit("randfile.txt is not the manual page as plain text")
        # A line may end in a hyphen only where the page itself has one.
        with open(os.path.join(source_dir, "man", "randfile.1.in")) as page:
            written = page.read().replace("\\-", "-")
        lines = manual.split("\r\n")
        for line, after in zip(lines, lines[1:]):
            if re.search(r"[a-z]-$", line) and after.split():
                word = line.split()[-1] + after.split()[0]
                if word.strip(".,;:()") not in written:
                    sys.exit("randfile.txt hyphenates %r" % word)
        if b"MIT License" not in package.read(folder + "/LICENSE.txt"):
            sys.exit("LICENSE.txt is not the licence")
        if b"Zope Public License (ZPL) Version 2.1" not in package.read(folder + "/THIRD-PARTY.txt"):
            sys.exit("THIRD-PARTY.txt does not give the licence of mingw-w64's import libraries")
        readme = package.read(folder + "/README.txt").decode("ascii")
        example = re.search(r"^ +(randfile .*)\r$", readme, re.M)
        if not example or "randfile.txt" not in readme or version not in readme:
            sys.exit("README.txt gives no example, or does not point to the manual")
        package.extractall(scratch)
    # Code from libgcc, which the 32-bit program needs for its 64-bit
    # divisions, is named in the notice with its terms.
    symbols = subprocess.run([nm, os.path.join(scratch, folder, "randfile.exe")], stdout=subprocess.PIPE,
                             check=True, text=True).stdout
    with open(os.path.join(scratch, folder, "THIRD-PARTY.txt")) as notice:
        named = notice.read()
    # The versions the notice names are those of the toolchain that built
    # the program: GCC's as the program records it, "GCC: (GNU) 12-posix",
    # and mingw-w64's as dpkg has its import libraries.
    notice = " ".join(named.split())
    with open(os.path.join(build_dir, "randfile.exe"), "rb") as built:
        compiler = re.search(rb"GCC: \([^)]*\) ([\w.+-]+)", built.read())
    if not compiler or "of GCC, release %s " % compiler.group(1).decode() not in notice:
        sys.exit("THIRD-PARTY.txt does not name the GCC that built the program, %r: %s" % (compiler, notice))
    runtime = subprocess.run(["dpkg-query", "-W", "-f", "${source:Version}",
                              "mingw-w64-%s-dev" % ("x86-64" if target == "win64" else "i686")],
                             stdout=subprocess.PIPE, text=True)
    if runtime.returncode == 0 and "mingw-w64 %s)" % runtime.stdout not in notice:
        sys.exit("THIRD-PARTY.txt does not name mingw-w64 %s: %s" % (runtime.stdout, notice))
    if "@" in notice:
        sys.exit("THIRD-PARTY.txt has a word the build did not fill in: %s" % notice)
    for name in re.findall(r"^\S+ T _*(udivdi3|divdi3|umoddi3|moddi3|chkstk_ms)$", symbols, re.M):
        if name not in named or "GCC Runtime Library Exception" not in named:
            sys.exit("the program holds libgcc's %s, which THIRD-PARTY.txt does not name with libgcc's terms" % name)
    with zipfile.ZipFile(os.path.join(scratch, folder + "-debug.zip")) as package:
        names = [name for name in package.namelist() if not name.endswith("/")]
        if names != [folder + "/randfile.exe.debug"]:
            sys.exit("the debug archive holds %s" % names)
        package.extractall(scratch)
    program = os.path.join(scratch, folder, "randfile.exe")
    debug_file = program + ".debug"
    sections = subprocess.run([objdump, "-h", program], stdout=subprocess.PIPE, check=True,
                              text=True).stdout
    if ".debug_info" in sections or ".gnu_debuglink" not in sections:
        sys.exit("the packaged randfile.exe is not stripped with a debuglink: %s" % sections)
    link = subprocess.run([objcopy, "--dump-section", ".gnu_debuglink=/dev/stdout", program,
                           os.path.join(scratch, "copy.exe")], stdout=subprocess.PIPE, check=True).stdout
    if not link.startswith(b"randfile.exe.debug\0"):
        sys.exit("the packaged randfile.exe names %r as its debug file" % link)
    # README.txt's example, as a Windows user would type it in the folder.
    words = example.group(1).split()
    result = subprocess.run([wine_run, wine_prefix, os.path.join(scratch, folder, "randfile.exe")] + words[1:],
                            cwd=os.path.join(scratch, folder), stdout=subprocess.PIPE, timeout=120)
    written_by_example = os.path.join(scratch, folder, words[-1])
    if result.returncode != 0 or os.path.getsize(written_by_example) != 5 * 1048576:
        sys.exit("README.txt's example %r did not write 5,242,880 bytes: %r" % (example.group(1), result))
    os.remove(written_by_example)
    output = os.path.join(scratch, "out.bin")
    result = subprocess.run([wine_run, wine_prefix, program, "3", "K", output], stdout=subprocess.PIPE, timeout=120)
    if result.returncode != 0 or result.stdout != b"3072\r" or os.path.getsize(output) != 3072:
        sys.exit("the packaged randfile.exe did not run: %r" % (result,))
    result = subprocess.run([wine_run, wine_prefix, program, "3", "M", "Z:\\dev\\full"], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, timeout=120)
    try:
        address, message = reports.report_of(result.stderr, "randfile.exe")
    except AssertionError:
        message = None
    if result.returncode != 1 or message != "I/O error 112.":
        sys.exit("the packaged randfile.exe into a full device: %r" % (result,))
    found = reports.source_line(address, debug_file, addr2line, windows=True)
    resolved = "%s:%d" % found if found else "no source line"
    if reports.check_at(found, source_dir) != "block-write":
        sys.exit("%s resolves to %s, not the block write's check" % (address, resolved))

    # The manual's own lookup, line for line, in a folder holding the two
    # zips alone, with this report's address in place of its example.
    procedure = manual_lookup(os.path.join(source_dir, "man", "randfile.1.in"), version, target, addr2line,
                              reports.image_base(program) + int(address, 16))
    by_hand = os.path.join(scratch, "by-hand")
    os.mkdir(by_hand)
    for name in (folder + ".zip", folder + "-debug.zip"):
        os.rename(os.path.join(scratch, name), os.path.join(by_hand, name))
    looked_up = subprocess.run(["sh", "-ec", "\n".join(procedure)], cwd=by_hand, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True)
    line = re.search(r"([^\s:]+):(\d+)", looked_up.stdout.splitlines()[-1] if looked_up.stdout else "")
    if looked_up.returncode != 0 or not line or \
            reports.check_at((line.group(1), int(line.group(2))), source_dir) != "block-write":
        sys.exit("the manual's lookup %r gave %r, not the block write's check" % (procedure, looked_up.stdout))
print("packaging: %s.zip holds the program, its manual and licence, and the program runs; %s-debug.zip "
      "resolves its report's %s to %s" % (folder, folder, address, resolved))
