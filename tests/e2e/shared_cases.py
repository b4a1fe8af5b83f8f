"""The end-to-end cases that hold for every build of the tool, written once,
and the scratch folder every case runs in.

A platform's suite mixes SharedCases into its unittest.TestCase and gives
these.
  `run_tool(words, known_seed=False, no_stdout=False, **kwargs)`: runs the
      tool in self.directory with exactly these argument words and gives the
      subprocess.CompletedProcess. known_seed asks for a stream that
      check_stream can hold the file to, where the platform can fix the seed.
  `check_stream(data)`: holds a file's bytes to the known stream, or nothing.
  `FULL_DEVICE`: a path, as the tool sees it, to a device that is always full.
  `MISSING`: a path, as the tool sees it, in a folder that does not exist.
  `MODULE`: the program file's name as a report gives it.
  `READER_GONE`: the messages a pipe whose reader has gone may give.
"""
# SPDX-FileCopyrightText: 2026 the randfile authors
# SPDX-License-Identifier: MIT
import os
import shutil
import subprocess
import tempfile
import unittest

from reports import report_of

# A case that cannot run here is no pass: scripts/test counts skipped cases
# apart, from the file RANDFILE_SKIP_LOG names, a line for each.
SKIP_LOG = os.environ.get("RANDFILE_SKIP_LOG")
if SKIP_LOG:
    counted_skip = unittest.TestResult.addSkip

    def logged_skip(result, test, reason):
        with open(SKIP_LOG, "a") as log:
            log.write("%s: %s\n" % (test.id(), reason))
        counted_skip(result, test, reason)

    unittest.TestResult.addSkip = logged_skip



def privileged_refusal(what, tools=(), namespace=False):
    """Why `what`, a case that mounts, attaches devices or makes roots, cannot
    run here, or None. Such cases run only as root and when asked for with
    RANDFILE_PRIVILEGED_TESTS=1, as scripts/test asks, never in a package
    build's root; a private mount namespace that is refused, as in a chroot,
    is a reason too."""
    if os.geteuid() != 0:
        return "%s needs root" % what
    if os.environ.get("RANDFILE_PRIVILEGED_TESTS") != "1":
        return "%s runs only with RANDFILE_PRIVILEGED_TESTS=1, which scripts/test sets" % what
    missing = [tool for tool in tools + (("unshare",) if namespace else ()) if not shutil.which(tool)]
    if missing:
        return "%s needs %s" % (what, ", ".join(missing))
    if namespace and subprocess.run(["unshare", "--mount", "--propagation", "private", "true"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
        return "%s needs a private mount namespace, which is refused here" % what
    return None


MIB = 1 << 20
# The first bytes of the stream after a seed of 2,068 zero bytes.
ZERO_SEED_STREAM = bytes.fromhex(
    "eabf0d6bfab4da9675770591 4885ca654c9df580e6da276916cc815930b9f3a7".replace(" ", ""))


def read(path):
    with open(path, "rb") as file:
        return file.read()


def read_if_present(path):
    """A file's bytes, or None when there is no file."""
    return read(path) if os.path.exists(path) else None


def totals(*values):
    return b"".join(b"%d\r" % value for value in values)


SIZES = [
    (["1", "B"], 1, totals(1)),
    (["10", "kilobytes"], 10240, totals(10240)),
    (["$10", "K"], 16384, totals(16384)),
    (["x10", "k"], 16384, totals(16384)),
    (["5", "GB"], 5, totals(5)),
    (["1048575", "b"], 1048575, totals(1048575)),
    (["1", "M"], MIB, totals(MIB, MIB)),
    (["1048577", "bytes"], MIB + 1, totals(MIB, MIB + 1)),
    (["3000000", "-"], 3000000, totals(MIB, 2 * MIB, 3000000)),
    (["5", "mb"], 5 * MIB, totals(*(n * MIB for n in range(1, 6)), 5 * MIB)),
]

# "{kept}" is a file that stands at the path already; "{missing}" a path in
# a folder that does not exist.
BAD_COMMAND_LINES = [
    [], ["5"], ["5", "K"], ["5", "K", "{kept}", "extra"],
    ["0", "K", "{kept}"], ["-5", "M", "{kept}"], ["$FFFFFFFF", "B", "{kept}"], ["2147483648", "B", "{kept}"],
    ["1e3", "B", "{kept}"], ["0x", "K", "{kept}"], ["5K", "B", "{kept}"],
    ["5", "K", "x" * 260], ["5", "K", "{missing}"],
]


class ZeroSeedReference:
    """The stream after a zero seed, taken once from a roomy run of the
    build's own program. The platform's module says how to make that run:
    `write_reference(folder)` writes 9 MiB of the zero-seed stream to
    reference.bin in the folder and gives the CompletedProcess."""
    write_reference = None
    cached = None

    @classmethod
    def stream(cls):
        if cls.cached is None:
            with tempfile.TemporaryDirectory() as directory:
                result = cls.write_reference(directory)
                assert result.returncode == 0, result
                cls.cached = read(os.path.join(directory, "reference.bin"))
        return cls.cached


class Workspace:
    """A scratch folder of the test's own, removed after it."""

    def setUp(self):
        self.directory = tempfile.mkdtemp(prefix="randfile-e2e-")
        self.addCleanup(shutil.rmtree, self.directory, True)

    def path(self, name="out.bin"):
        return os.path.join(self.directory, name)

    def files(self):
        return {name: os.path.getsize(self.path(name)) for name in os.listdir(self.directory)}

    def read_file(self, name):
        return read(self.path(name))


class SharedCases(Workspace):
    def check_stream(self, data):
        pass

    def assert_report(self, result, *messages):
        self.assertEqual(result.returncode, 1, result)
        address, message = report_of(result.stderr, self.MODULE)
        self.assertIn(message, messages)
        return address

    def test_sizes_and_totals_are_exact(self):
        for words, size, progress in SIZES:
            with self.subTest(words=words):
                result = self.run_tool(words + ["out.bin"], known_seed=True)
                self.assertEqual((result.returncode, result.stdout, result.stderr), (0, progress, b""))
                self.assertEqual(self.files(), {"out.bin": size})
                self.check_stream(self.read_file("out.bin"))

    def test_bad_command_lines_end_silently_and_change_nothing(self):
        with open(self.path("kept.bin"), "wb") as file:
            file.write(b"keep me")
        for case in BAD_COMMAND_LINES:
            words = [word.format(kept="kept.bin", missing=self.MISSING) for word in case]
            with self.subTest(words=words):
                result = self.run_tool(words)
                self.assertEqual((result.returncode, result.stdout, result.stderr), (2, b"", b""))
                self.assertEqual(self.files(), {"kept.bin": 7})
                self.assertEqual(self.read_file("kept.bin"), b"keep me")

    def test_two_runs_write_different_streams(self):
        self.assertEqual(self.run_tool(["64", "K", "one.bin"]).returncode, 0)
        self.assertEqual(self.run_tool(["64", "K", "two.bin"]).returncode, 0)
        self.assertNotEqual(self.read_file("one.bin"), self.read_file("two.bin"))

    def test_a_full_device_as_the_path(self):
        for count in ("3", "3000000"):
            with self.subTest(count=count):
                result = self.run_tool([count, "B", self.FULL_DEVICE])
                self.assert_report(result, "I/O error 112.")
                self.assertEqual(result.stdout, b"")

    def test_standard_output_on_a_full_device(self):
        with open("/dev/full", "wb") as full:
            result = self.run_tool(["3000000", "B", "out.bin"], known_seed=True, stdout=full)
        self.assert_report(result, "I/O error 112.")
        self.assertEqual(self.files(), {"out.bin": MIB})
        self.check_stream(self.read_file("out.bin"))

    def test_no_standard_output(self):
        result = self.run_tool(["3000000", "B", "out.bin"], known_seed=True, no_stdout=True)
        self.assert_report(result, "I/O error 105.")
        self.assertEqual(self.files(), {"out.bin": MIB})
        self.check_stream(self.read_file("out.bin"))

    def test_a_reader_that_has_gone(self):
        # Little enough that the totals wait in the buffer until the end,
        # and enough that they fill it part-way through.
        for count, written in (("5", 5 * MIB), ("40", 16 * MIB)):
            with self.subTest(count=count):
                reader, writer = os.pipe()
                os.close(reader)
                result = self.run_tool([count, "M", "out.bin"], stdout=writer)
                os.close(writer)
                self.assert_report(result, *self.READER_GONE)
                self.assertEqual(self.files(), {"out.bin": written})
