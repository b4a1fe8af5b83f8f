"""Black-box runs of randfile.exe under Wine.

Every run goes through runline.exe, which hands the tool an exact command
line, since Wine would requote a Unix argument list. RANDFILE and RUNLINE
name the two executables, WINE_RUN the wrapper that runs a program in the
build's Wine prefix WINE_PREFIX.
"""
import os
import re
import shutil
import subprocess
import tempfile
import unittest

RANDFILE = os.environ["RANDFILE"]
RUNLINE = os.environ["RUNLINE"]
WINE_RUN = os.environ["WINE_RUN"]
WINE_PREFIX = os.environ["WINE_PREFIX"]
MIB = 1 << 20

REPORT = re.compile(
    rb"Exception EInOutError in module randfile\.exe at ([0-9A-F]{8})\.\r\n(.*)\r\n\r\n", re.S)


def windows_path(path):
    # Wine shows the whole Unix file system as drive Z:.
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def run_line(words, directory, no_stdout=False, stdout_file=None, **kwargs):
    """Runs the tool with the command line 'randfile.exe WORDS' exactly."""
    env = dict(os.environ, RUNLINE_PROGRAM=windows_path(RANDFILE), RUNLINE_COMMAND="randfile.exe " + words)
    if no_stdout:
        env["RUNLINE_NO_STDOUT"] = "1"
    if stdout_file:
        env["RUNLINE_STDOUT_FILE"] = stdout_file
    kwargs.setdefault("stdout", subprocess.PIPE)
    kwargs.setdefault("stderr", subprocess.PIPE)
    return subprocess.run([WINE_RUN, WINE_PREFIX, RUNLINE], env=env, cwd=directory, timeout=300, **kwargs)


def totals(*values):
    return b"".join(b"%d\r" % value for value in values)


class StandAlone(unittest.TestCase):
    def test_the_executable_needs_no_dll_beyond_the_systems_own(self):
        dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", RANDFILE], stdout=subprocess.PIPE,
                              check=True, text=True).stdout
        imported = {name.lower() for name in re.findall(r"DLL Name: (\S+)", dump)}
        self.assertIn("kernel32.dll", imported)
        self.assertLessEqual(imported, {"kernel32.dll", "advapi32.dll", "user32.dll", "msvcrt.dll"})


class WindowsRuns(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.mkdtemp(prefix="randfile-wine-")
        self.addCleanup(shutil.rmtree, self.directory, True)

    def files(self):
        return {name: os.path.getsize(os.path.join(self.directory, name)) for name in os.listdir(self.directory)}

    def read(self, name):
        with open(os.path.join(self.directory, name), "rb") as file:
            return file.read()

    def assert_report(self, result, message):
        self.assertEqual(result.returncode, 1, result)
        match = REPORT.fullmatch(result.stderr)
        self.assertIsNotNone(match, result.stderr)
        self.assertRegex(match.group(2).decode(), message)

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

    def test_sizes_and_totals(self):
        cases = [
            ("1 B", 1, totals(1)),
            ("$10 K", 16384, totals(16384)),
            ("1 M", MIB, totals(MIB, MIB)),
            ("3000000 bytes", 3000000, totals(MIB, 2 * MIB, 3000000)),
        ]
        for words, size, progress in cases:
            with self.subTest(words=words):
                result = run_line(words + " out.bin", self.directory)
                self.assertEqual((result.returncode, result.stdout, result.stderr), (0, progress, b""))
                self.assertEqual(self.files(), {"out.bin": size})

    def test_bad_command_lines_end_silently_with_status_2(self):
        with open(os.path.join(self.directory, "kept.bin"), "wb") as file:
            file.write(b"keep me")
        for words in ("", "5", "5 K", "0 K kept.bin", "-5 M kept.bin", "$FFFFFFFF B kept.bin",
                      "2147483648 B kept.bin", "5 K kept.bin extra", "5 K " + "x" * 260,
                      "5 K no\\such\\dir\\kept.bin"):
            with self.subTest(words=words):
                result = run_line(words, self.directory)
                self.assertEqual((result.returncode, result.stdout, result.stderr), (2, b"", b""))
                self.assertEqual(self.files(), {"kept.bin": 7})
                self.assertEqual(self.read("kept.bin"), b"keep me")

    def test_two_runs_write_different_streams(self):
        self.assertEqual(run_line("64 K one.bin", self.directory).returncode, 0)
        self.assertEqual(run_line("64 K two.bin", self.directory).returncode, 0)
        self.assertNotEqual(self.read("one.bin"), self.read("two.bin"))

    def test_a_full_device_as_the_path(self):
        result = run_line("3 M " + windows_path("/dev/full"), self.directory)
        self.assert_report(result, r"^I/O error 112\.$")
        self.assertEqual(result.stdout, b"")

    def test_standard_output_on_a_full_device(self):
        with open("/dev/full", "wb") as full:
            result = run_line("3000000 B out.bin", self.directory, stdout=full)
        self.assert_report(result, r"^I/O error 112\.$")
        self.assertEqual(self.files(), {"out.bin": MIB})

    def test_no_standard_output(self):
        result = run_line("3000000 B out.bin", self.directory, no_stdout=True)
        self.assert_report(result, r"^I/O error 105\.$")
        self.assertEqual(self.files(), {"out.bin": MIB})

    def test_standard_output_sent_to_the_output_file_gets_no_totals(self):
        result = run_line("3000000 B out.bin", self.directory, stdout_file="out.bin")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(self.files(), {"out.bin": 3000000})
        # Totals would have landed at the start of the file, as digits.
        self.assertFalse(self.read("out.bin").startswith(b"1048576\r"))
        result = run_line("3000000 B out.bin", self.directory, stdout_file="totals.txt")
        self.assertEqual(self.read("totals.txt"), totals(MIB, 2 * MIB, 3000000))

    def test_a_reader_that_has_gone(self):
        reader, writer = os.pipe()
        os.close(reader)
        result = run_line("5 M out.bin", self.directory, stdout=writer)
        os.close(writer)
        # Windows says 232 (the pipe is being closed); Wine says 233 (no
        # process is on the other end). Both are the pipe's reader gone.
        self.assert_report(result, r"^I/O error 23[23]\.$")
        self.assertEqual(self.files(), {"out.bin": 5 * MIB})


if __name__ == "__main__":
    unittest.main()
