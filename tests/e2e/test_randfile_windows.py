"""Black-box runs of randfile.exe under Wine, through wine_runs.py's
launcher."""
import os
import re
import subprocess
import tempfile
import unittest
from unittest import mock

import wine_runs

from shared_cases import MIB, ZERO_SEED_STREAM, SharedCases, Workspace, totals
from wine_runs import RANDFILE, ZERO_SEED, ZeroSeedReference, run_line, windows_path


class StandAlone(unittest.TestCase):
    def test_the_executable_needs_no_dll_beyond_the_systems_own(self):
        dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", RANDFILE], stdout=subprocess.PIPE,
                              check=True, text=True).stdout
        imported = {name.lower() for name in re.findall(r"DLL Name: (\S+)", dump)}
        self.assertIn("kernel32.dll", imported)
        self.assertLessEqual(imported, {"kernel32.dll", "advapi32.dll", "user32.dll", "msvcrt.dll"})


def command_line_words(words):
    """Words as one command line, each quoted when it holds a blank."""
    return " ".join('"%s"' % word if " " in word or not word else word for word in words)


class Shared(SharedCases, unittest.TestCase):
    """The cases every build shares, run on randfile.exe under Wine."""
    FULL_DEVICE = windows_path("/dev/full")
    MISSING = "no\\such\\dir\\out.bin"
    MODULE = "randfile.exe"
    # Windows says 232 (the pipe is being closed); Wine says 233 (no process
    # is on the other end). Both are the pipe's reader gone.
    READER_GONE = ("I/O error 232.", "I/O error 233.")

    def run_tool(self, words, known_seed=False, no_stdout=False, **kwargs):
        return run_line(command_line_words(words), self.directory, no_stdout=no_stdout,
                        hook=ZERO_SEED if known_seed else None, **kwargs)

    def check_stream(self, data):
        self.assertEqual(data, ZeroSeedReference.stream()[:len(data)])

    def test_the_zero_seed_gives_the_known_stream(self):
        self.assertEqual(ZeroSeedReference.stream()[:32], ZERO_SEED_STREAM)


class WindowsRuns(Workspace, unittest.TestCase):
    """What only a Windows build has: its own splitting of one command line,
    and handles that a Windows shell opens for a redirect."""

    def test_the_command_line_is_split_by_the_tools_own_rules(self):
        cases = [
            ('5 K out.bin', 0, {"out.bin": 5120}),
            ('"" 5 "" K out.bin', 0, {"out.bin": 5120}),
            ('5 K "my file.bin"', 0, {"my file.bin": 5120}),
            ('5 K ""', 2, {}),
            ('5 "K out.bin', 2, {}),
            ('5 K out.bin "', 0, {"out.bin": 5120}),
            ('5 K out.bin extra', 2, {}),
            ('5 K ab"c d"ef', 0, {"abc def": 5120}),
            ('"$1"0 b a""b', 0, {"ab": 16}),
        ]
        for words, status, files in cases:
            with self.subTest(words=words):
                for name in os.listdir(self.directory):
                    os.remove(os.path.join(self.directory, name))
                result = run_line(words, self.directory)
                self.assertEqual(result.returncode, status)
                self.assertEqual(result.stderr, b"")
                self.assertEqual(self.files(), files)
                if status:
                    self.assertEqual(result.stdout, b"")

    def test_standard_output_sent_to_the_output_file_gets_no_totals(self):
        result = run_line("3000000 B out.bin", self.directory, stdout_file=self.path("out.bin"))
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(self.files(), {"out.bin": 3000000})
        # Totals would have landed at the start of the file, as digits.
        self.assertFalse(self.read_file("out.bin").startswith(b"1048576\r"))
        result = run_line("3000000 B out.bin", self.directory, stdout_file=self.path("totals.txt"))
        self.assertEqual(self.read_file("totals.txt"), totals(MIB, 2 * MIB, 3000000))

    def test_a_redirect_made_outside_windows_is_told_apart_too(self):
        # Wine makes the standard handles from the Unix shell's descriptors;
        # the older identity query fails on them, so this takes the file ID.
        path = self.path()
        with open(path, "wb") as output:
            result = run_line("3000000 B out.bin", self.directory, stdout=output)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(self.files(), {"out.bin": 3000000})
        self.assertFalse(self.read_file("out.bin").startswith(b"1048576\r"))
        with open(self.path("totals.txt"), "wb") as elsewhere:
            result = run_line("3000000 B out.bin", self.directory, stdout=elsewhere)
        self.assertEqual(self.read_file("totals.txt"), totals(MIB, 2 * MIB, 3000000))


class Launcher(Workspace, unittest.TestCase):
    """What every Windows case stands on: the status a run gives is the
    program's own."""

    def test_the_programs_status_outlives_a_failing_exit_of_the_launcher(self):
        # Wine's exit of runline itself can fail once the program has ended,
        # with the status glibc's loader gives then; this wrapper does so
        # every time.
        with tempfile.TemporaryDirectory() as folder:
            wrapper = os.path.join(folder, "wine-run-then-fail")
            with open(wrapper, "w") as script:
                script.write('#!/bin/sh\n"%s" "$@"\nexit 127\n' % wine_runs.WINE_RUN)
            os.chmod(wrapper, 0o755)
            with mock.patch.object(wine_runs, "WINE_RUN", wrapper):
                for words, status in (("5 K out.bin", 0), ("5 K", 2)):
                    with self.subTest(words=words):
                        self.assertEqual(run_line(words, self.directory).returncode, status)
        self.assertEqual(self.files(), {"out.bin": 5120})


if __name__ == "__main__":
    unittest.main()
