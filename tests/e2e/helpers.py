"""What the Linux end-to-end suites share: how to start the tool (under an
emulator too) and with a seeded environment, and the stream after a zero
seed. Also the scratch folder with its FIFO and private-mount runners,
where a report's address leads in the source, whether a place outside the
build tree takes a file, and which close of a traced run closed the output
file.

RANDFILE names the executable, and RANDFILE_STATIC the statically linked
one, where the build makes it. RANDFILE_INTERPOSER names the preload library
that can fix the seed or make the kernel's calls misbehave, and
RANDFILE_FILTERED_RANDOM the launcher that filters getrandom(2) out.
RANDFILE_SOURCE_DIR is the source tree, to find the lines the failure
reports point at. RANDFILE_SANITIZED, when set, says the executable is a
sanitized build.
RANDFILE_EMULATOR, when set, is the command (words split by blanks) that runs
a program built for another architecture, qemu-user's, and
RANDFILE_ADDR2LINE the addr2line that reads that architecture's programs.
"""
# SPDX-FileCopyrightText: 2026 the randfile authors
# SPDX-License-Identifier: MIT
import functools
import os
import re
import subprocess
import tempfile
import threading
import unittest

import reports
import shared_cases
from shared_cases import ZeroSeedReference

RANDFILE = os.environ["RANDFILE"]
INTERPOSER = os.environ["RANDFILE_INTERPOSER"]
FILTERED_RANDOM = os.environ["RANDFILE_FILTERED_RANDOM"]
# The same program linked statically, where the build makes one.
STATIC_RANDFILE = os.environ.get("RANDFILE_STATIC")
SOURCE_DIR = os.environ["RANDFILE_SOURCE_DIR"]
# Set for a build with AddressSanitizer, whose runtime cannot start under
# some of the limits these runs set.
SANITIZED = bool(os.environ.get("RANDFILE_SANITIZED"))
EMULATOR = os.environ.get("RANDFILE_EMULATOR", "").split()
ADDR2LINE = os.environ.get("RANDFILE_ADDR2LINE") or "addr2line"
# The emulator is a process of its own between the test and the tool, with
# descriptors, memory and a view of /proc of its own.
EMULATED = bool(EMULATOR)
def command(args, env=None, program=RANDFILE):
    """The command line and environment that start `program` with these
    arguments. Under an emulator the preload library is handed to the
    emulated program, since the emulator itself is a program of this machine's
    own architecture."""
    if not EMULATOR:
        return [program] + list(args), env
    prefix = list(EMULATOR)
    if env and "LD_PRELOAD" in env:
        env = dict(env)
        prefix += ["-E", "LD_PRELOAD=" + env.pop("LD_PRELOAD")]
    return prefix + [program] + list(args), env


def run(args, env=None, program=RANDFILE, **kwargs):
    kwargs.setdefault("stdout", subprocess.PIPE)
    kwargs.setdefault("stderr", subprocess.PIPE)
    kwargs.setdefault("timeout", 300)
    args, env = command(args, env, program)
    return subprocess.run(args, env=env, **kwargs)


def seeded_env(random="zero", write=None, urandom=None):
    env = dict(os.environ, LD_PRELOAD=INTERPOSER, RANDFILE_TEST_RANDOM=random)
    if write:
        env["RANDFILE_TEST_WRITE"] = write
    if urandom:
        env["RANDFILE_TEST_URANDOM"] = urandom
    return env


class Workspace(shared_cases.Workspace, unittest.TestCase):
    def open_fifo(self, fifo, process, limit=30):
        """Opens a FIFO the tool is to write into for reading. Should the tool
        not open it within `limit` seconds, the tool is ended and a writer of
        the test's own lets the open return, so the test fails, not hangs."""
        def unblock():
            process.kill()
            os.close(os.open(fifo, os.O_WRONLY | os.O_NONBLOCK))
        timer = threading.Timer(limit, unblock)
        timer.start()
        try:
            return open(fifo, "rb")
        finally:
            timer.cancel()

    def in_private_mounts(self, what, script, args, tools=(), shell="sh", **kwargs):
        """Runs a shell script in a private mount namespace, where it may
        mount what it needs. The test is skipped where privileged cases
        cannot run (shared_cases.privileged_refusal), and when the script
        exits with 99, its sign that `what` could not be set up."""
        refusal = shared_cases.privileged_refusal(what, tuple(tools), namespace=True)
        if refusal:
            self.skipTest(refusal)
        kwargs.setdefault("timeout", 300)
        result = subprocess.run(["unshare", "--mount", "--propagation", "private", shell, "-c", script, shell]
                                + list(args), **kwargs)
        if result.returncode == 99:
            self.skipTest("%s could not be set up here" % what)
        return result

    def start(self, args, env=None, program=RANDFILE, **kwargs):
        """Starts the tool with these arguments in the background; a run that
        hangs is ended with the test."""
        args, env = command(args, env, program)
        process = subprocess.Popen(args, env=env, **kwargs)
        self.addCleanup(process.kill)
        self.addCleanup(lambda: [stream.close() for stream in (process.stdout, process.stderr) if stream])
        return process


def place_refusal(folder, room):
    """Why a case cannot write a file of `room` bytes in `folder`, a place
    outside the build tree, or None. A build root may have the folder
    read-only, or root's own, and the tool would then end with status 2:
    only a file made there shows that the tool may make one."""
    if not os.path.isdir(folder):
        return "%s does not exist here" % folder
    found = os.statvfs(folder)
    if found.f_bavail * found.f_frsize < room:
        return "%s has less than %d MiB free" % (folder, room >> 20)
    try:
        with tempfile.NamedTemporaryFile(prefix="randfile-e2e-", dir=folder):
            pass
    except OSError as refused:
        return "no file can be made in %s: %s" % (folder, refused.strerror)
    return None


def traced(injections, trace_file=None):
    """The strace command line that starts a program failing each of
    `injections`, and the environment that gives the program the zero seed;
    strace hands the preload library to the program alone."""
    command = ["strace", "-qq", "-o", trace_file or "/dev/null", "-E", "LD_PRELOAD=" + INTERPOSER]
    for rule in injections:
        command += ["-e", "inject=" + rule]
    env = dict(os.environ, RANDFILE_TEST_RANDOM="zero")
    env.pop("LD_PRELOAD", None)
    return command, env


def output_close(trace_lines, name="out.bin"):
    """Which close call of a traced run, as strace's when= counts them,
    closed the output file `name`, or None when none did."""
    calls = [line for line in trace_lines if re.match(r"\w+\(", line)]
    opened = next((index for index, line in enumerate(calls)
                   if re.match(r'openat\(.*[/"]%s", O_WRONLY' % re.escape(name), line)), None)
    if opened is None:
        return None
    closed = "close(%s)" % calls[opened].rsplit("= ", 1)[1]
    for index in range(opened, len(calls)):
        if calls[index].startswith(closed):
            return sum(1 for line in calls[:index + 1] if line.startswith("close("))
    return None


def run_with_faults(args, directory, *injections, trace_file=None, **kwargs):
    """Runs the tool with these arguments in `directory`, with the zero seed,
    under strace failing each of `injections`, written as strace's inject=
    takes them ("fdatasync:error=EIO", the flush failing with EIO;
    tests/README.md says what each part takes). `trace_file` takes strace's
    record of the calls."""
    command, env = traced(injections, trace_file)
    kwargs.setdefault("stdout", subprocess.PIPE)
    kwargs.setdefault("stderr", subprocess.PIPE)
    kwargs.setdefault("timeout", 300)
    return subprocess.run(command + [RANDFILE] + list(args), cwd=directory, env=env, **kwargs)


def write_zero_seed_reference(directory):
    return run(["9", "M", os.path.join(directory, "reference.bin")], env=seeded_env())


ZeroSeedReference.write_reference = write_zero_seed_reference


def source_line_of(address):
    """The source line that a report's address leads to, as file and number,
    or None."""
    found = reports.source_line(address, RANDFILE, ADDR2LINE)
    return (os.path.basename(found[0]), found[1]) if found else None


def tagged_checks():
    """The write loop's checks, each tag with its line in WriteLoop.cpp."""
    return reports.tagged_checks(SOURCE_DIR)


@functools.lru_cache(maxsize=None)
def check_named_by(address):
    """The tag of the write loop's check that a report's address leads to
    ("close", "block-write"), or None."""
    return reports.check_at(reports.source_line(address, RANDFILE, ADDR2LINE), SOURCE_DIR)


def line_tagged(tag):
    """Where the check tagged `tag` stands in the write loop's source."""
    return "WriteLoop.cpp", tagged_checks()[tag]
