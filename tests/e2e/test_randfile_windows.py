"""Black-box runs of randfile.exe under Wine, through wine_runs.py's
launcher."""
# SPDX-FileCopyrightText: 2026 the randfile authors
# SPDX-License-Identifier: MIT
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
from unittest import mock

import shared_cases
import wine_runs

from reports import report_of
from shared_cases import MIB, ZERO_SEED_STREAM, SharedCases, Workspace, totals
from wine_runs import (RANDFILE, ZERO_SEED, ZeroSeedReference, check_named_by, program_status, run_line,
                       run_with_faults, runline_command, windows_path)


# The build's own binutils, which read its target's images.
OBJDUMP = os.environ["RANDFILE_OBJDUMP"]
NM = os.environ["RANDFILE_NM"]


def image_headers(program):
    return subprocess.run([OBJDUMP, "-p", program], stdout=subprocess.PIPE, check=True, text=True).stdout


def header_field(headers, name):
    return int(re.search(r"^%s\s+([0-9a-fA-F]+)" % name, headers, re.M).group(1), 16)


def word_size(program):
    """8 for a PE32+ image (64-bit Windows), 4 for a PE32 one (32-bit)."""
    magic = header_field(image_headers(program), "Magic")
    return {0x20B: 8, 0x10B: 4}[magic]


def c_symbol(program, name):
    """The symbol a C function's name becomes: with an underscore before it
    on 32-bit Windows."""
    return name if word_size(program) == 8 else "_" + name


def symbol_addresses(program):
    listing = subprocess.run([NM, program], stdout=subprocess.PIPE, check=True, text=True).stdout
    return {name: int(address, 16) for address, _, name in
            (line.split() for line in listing.splitlines() if len(line.split()) == 3)}


def entry_point(program):
    """The address the image starts at, and the symbol there, if any."""
    headers = image_headers(program)
    entry = header_field(headers, "ImageBase") + header_field(headers, "AddressOfEntryPoint")
    return entry, [name for name, address in symbol_addresses(program).items() if address == entry]


def image_reader(program):
    """Reads the image's pointer-sized words at an address, from the file."""
    with open(program, "rb") as file:
        data = file.read()
    size_of_word = word_size(program)
    sections = [(int(vma, 16), int(size, 16), int(offset, 16)) for size, vma, offset in re.findall(
        r"^\s*\d+ \S+\s+([0-9a-f]+)\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)", subprocess.run(
            [OBJDUMP, "-h", program], stdout=subprocess.PIPE, check=True, text=True).stdout, re.M)]

    def word(address):
        for vma, size, offset in sections:
            if vma <= address < vma + size:
                start = offset + address - vma
                return int.from_bytes(data[start:start + size_of_word], "little")
        raise AssertionError("no section holds 0x%x" % address)
    return word, size_of_word


def start_up_needs(program):
    """What in the image only the C runtime's start-up would set up: entries
    of the constructor and destructor lists, runtime pseudo-relocations, a
    TLS directory, and imports from a C runtime other than its stateless
    string and memory functions. A stack probe (___chkstk_ms) is the
    program's own code and needs nothing."""
    symbols, (word, size_of_word), headers = symbol_addresses(program), image_reader(program), image_headers(program)
    prefix = "" if size_of_word == 8 else "_"
    needs = []
    for kind in ("CTOR", "DTOR"):
        # Each list is an all-ones word, the entries, and a zero word.
        address = symbols["%s__%s_LIST__" % (prefix, kind)] + size_of_word
        while word(address):
            needs.append("%s entry 0x%x" % (kind.lower(), word(address)))
            address += size_of_word
    if symbols[prefix + "__RUNTIME_PSEUDO_RELOC_LIST_END__"] != symbols[prefix + "__RUNTIME_PSEUDO_RELOC_LIST__"]:
        needs.append("pseudo-relocations")
    if not re.search(r"^Entry 9 0+ 0+ Thread Storage Directory", headers, re.M):
        needs.append("TLS directory")
    for dll, names in re.findall(r"DLL Name: (\S+)\n[ \t]+vma:.*\n((?:[ \t]+[0-9a-f]+[ \t]+.*\n)*)", headers):
        if not re.fullmatch(r"(msvcr\w*|ucrtbase|api-ms-win-crt-\S+)\.dll", dll.lower()):
            continue
        for line in names.splitlines():
            name = line.split()[-1]
            if len(line.split()) != 3 or not re.fullmatch(r"(mem|str)[a-z]+", name):
                needs.append("%s from %s" % (name, dll))
    return needs


class StandAlone(unittest.TestCase):
    def test_the_program_needs_nothing_of_the_start_up_it_goes_without(self):
        # It starts at its own entry point: nothing would run a constructor,
        # apply a pseudo-relocation or set up thread-local storage.
        self.assertEqual(start_up_needs(RANDFILE), [])

    def test_each_program_starts_at_its_own_start_procedure(self):
        # A misspelt entry symbol only makes the linker warn and start the
        # image wherever its code begins.
        for program, start in ((RANDFILE, "RandfileStart"),
                               (os.environ["RANDFILE_STARTUP_FIXTURE"], "StartupFixtureStart")):
            with self.subTest(start=start):
                entry, names = entry_point(program)
                self.assertIn(c_symbol(program, start), names, "the entry 0x%x is %s" % (entry, names or "no symbol"))

    def test_the_image_is_loaded_anywhere_runs_no_data_and_names_its_exception_handling(self):
        headers = image_headers(RANDFILE)
        # objdump names each flag on a line of its own under its field.
        flags = set(re.search(r"^DllCharacteristics\s+[0-9a-f]+\n((?:\s+\w+\n)*)", headers, re.M).group(1).split())
        self.assertLessEqual({"DYNAMIC_BASE", "NX_COMPAT", "TERMINAL_SERVICE_AWARE"}, flags)
        characteristics = re.search(r"^Characteristics 0x[0-9a-f]+\n((?:\t.*\n)*)", headers, re.M).group(1)
        if word_size(RANDFILE) == 4:
            # No handler of its own, and no SafeSEH table the linker could
            # write; and below 2 GiB, where its few MiB always fit.
            self.assertIn("NO_SEH", flags)
            self.assertNotIn("large address aware", characteristics)
        else:
            self.assertIn("HIGH_ENTROPY_VA", flags)

    def test_the_start_up_check_finds_what_a_program_would_need(self):
        needs = start_up_needs(os.environ["RANDFILE_STARTUP_FIXTURE"])
        self.assertTrue(any(need.startswith("ctor entry") for need in needs), needs)
        self.assertIn("TLS directory", needs)
        self.assertIn("calloc from msvcrt.dll", needs)

    def test_the_executable_needs_no_dll_beyond_kernel32_advapi32_and_msvcrt(self):
        # user32 would connect the program to a desktop before its first
        # instruction, which fails in a service with no desktop heap left.
        imported = {name.lower() for name in re.findall(r"DLL Name: (\S+)", image_headers(RANDFILE))}
        self.assertIn("kernel32.dll", imported)
        self.assertLessEqual(imported, {"kernel32.dll", "advapi32.dll", "msvcrt.dll"})

    def test_the_header_names_windows_vista_the_oldest_with_every_imported_call(self):
        fields = dict(re.findall(r"^(M\w+Version)\s+(\d+)$", image_headers(RANDFILE), re.M))
        versions = {name: fields[name] for name in ("MajorOSystemVersion", "MinorOSystemVersion",
                                                     "MajorSubsystemVersion", "MinorSubsystemVersion")}
        self.assertEqual(versions, {"MajorOSystemVersion": "6", "MinorOSystemVersion": "0",
                                    "MajorSubsystemVersion": "6", "MinorSubsystemVersion": "0"})

    def test_windows_reads_the_projects_version_and_the_manifest(self):
        # As Explorer reads them, under Wine, from the program itself.
        source = os.environ["RANDFILE_SOURCE_DIR"]
        with open(os.path.join(source, "CMakeLists.txt")) as lists:
            version = re.search(r"project\(\w+ VERSION (\S+)", lists.read()).group(1)
        with open(os.path.join(source, "LICENSE")) as licence:
            copyright_line = [line.strip() for line in licence if line.startswith("Copyright ")][0]
        with open(os.path.join(source, "packaging", "debian", "control")) as control:
            fields = control.read()
        summary = re.search(r"^Description: (.+)$", fields, re.M).group(1)
        maintainer = re.search(r"^Maintainer: (.+?) <", fields, re.M).group(1)
        result = subprocess.run([wine_runs.WINE_RUN, wine_runs.WINE_PREFIX, os.environ["RANDFILE_VERSION_READER"],
                                 windows_path(RANDFILE)], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        self.assertEqual(result.returncode, 0, result)
        # The reader writes in text mode, with Windows line ends.
        strings, manifest = result.stdout.decode().replace("\r\n", "\n").split("Manifest:\n", 1)
        fields = dict(line.split("=", 1) for line in strings.splitlines())
        self.assertEqual(fields, {
            "CompanyName": maintainer, "FileDescription": summary[0].upper() + summary[1:], "FileVersion": version,
            "InternalName": "randfile",
            "LegalCopyright": copyright_line, "OriginalFilename": "randfile.exe", "ProductName": "randfile",
            "ProductVersion": version, "FixedFileVersion": version + ".0"})
        self.assertRegex(manifest, r'<requestedExecutionLevel level="asInvoker" uiAccess="false"/>')
        # Every Windows from Vista on: Vista, 7, 8, 8.1, and 10 with 11.
        self.assertEqual(re.findall(r'<supportedOS Id="\{([0-9a-f-]+)\}"/>', manifest), [
            "e2011457-1546-43c5-a5fe-008deee3d3f0", "35138b9a-5d96-4fbd-8e2d-a2440225f93a",
            "4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38", "1f676c76-80e1-4239-95bb-83d0f6d0da78",
            "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a"])

    def test_the_fault_hook_wraps_exactly_the_calls_the_program_imports(self):
        # A call the hook does not wrap is one the fault suite never fails.
        wrapped = wine_runs.hooked_calls()
        tables = image_headers(RANDFILE).split("The Import Tables", 1)[1]
        imported = set(re.findall(r"^\s+[0-9a-f]+\s+\d+\s+(\w+)$", tables, re.M))
        self.assertIn("WriteFile", imported)
        self.assertEqual(wrapped, imported)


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

    def test_the_error_modes_the_parent_gave_are_kept(self):
        # 4 (SEM_NOALIGNMENTFAULTEXCEPT) stands for a mode the parent set;
        # the tool adds 1 and 0x8000, so that a failing drive never waits
        # in a dialog box.
        census = self.path("census.txt")
        hook = {"RANDFILE_HOOK_ERROR_MODE": "4", "RANDFILE_HOOK_CENSUS": windows_path(census)}
        result = run_line("1 K out.bin", self.directory, hook=hook)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        with open(census) as lines:
            modes = [line.split()[2] for line in lines if line.startswith("ErrorMode ")]
        self.assertEqual(modes, [str(0x8000 | 4 | 1)])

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

    def two_small_drives(self):
        """Drives X: and Y: of the session's prefix on two fresh 4 MiB
        tmpfs mounts, whose first files have one inode number, which Wine
        gives as their file ID."""
        refusal = shared_cases.privileged_refusal("two tmpfs drives", ("mount",))
        if refusal:
            self.skipTest(refusal)
        dosdevices = os.path.join(wine_runs.WINE_PREFIX, "dosdevices")
        drives = {}
        for letter in "xy":
            mount = self.path(letter)
            os.mkdir(mount)
            if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4m", "tmpfs", mount]).returncode != 0:
                self.skipTest("a tmpfs cannot be mounted here")
            self.addCleanup(subprocess.run, ["umount", "-l", mount])
            link = os.path.join(dosdevices, letter + ":")
            os.symlink(mount, link)
            self.addCleanup(os.remove, link)
            drives[letter] = mount
        return drives

    def run_redirected(self, words, stream, path, opened_by):
        """Runs the tool with standard output or error ("stdout", "stderr")
        sent to `path`, opened by runline through Windows or by the Unix
        side, which gives Wine's handle no volume at all."""
        if opened_by == "windows":
            return run_line(words, self.directory, **{stream + "_file": path})
        with open(path, "wb") as file:
            return run_line(words, self.directory, **{stream: file})

    def test_a_file_on_another_drive_with_the_outputs_file_id_gets_the_text(self):
        drives = self.two_small_drives()
        output = os.path.join(drives["y"], "out.bin")
        runs = [("stderr", os.path.join(drives["x"], "err.txt"), "10 M Y:\\out.bin"),
                ("stdout", os.path.join(drives["x"], "log.txt"), "2 M Y:\\out.bin")]
        for opened_by in ("windows", "unix"):
            for stream, path, words in runs:
                with self.subTest(opened_by=opened_by, stream=stream):
                    for made in (path, output):
                        if os.path.exists(made):
                            os.remove(made)
                    result = self.run_redirected(words, stream, path, opened_by)
                    self.assertEqual(os.stat(path).st_ino, os.stat(output).st_ino, "the case needs one inode number")
                    if stream == "stderr":
                        self.assertEqual(result.returncode, 1)
                        self.assertEqual(report_of(shared_cases.read(path), "randfile.exe")[1], "I/O error 112.")
                    else:
                        self.assertEqual((result.returncode, shared_cases.read(path)),
                                         (0, totals(MIB, 2 * MIB, 2 * MIB)))

    def test_ctrl_c_ends_the_run_with_windows_own_status(self):
        # Wine turns a SIGINT into a console's Ctrl+C for the program's
        # handlers; Windows' own handler ends a program with 0xC000013A.
        with tempfile.TemporaryDirectory(prefix="randfile-runline-") as status_folder:
            command, env, status_path = runline_command("2000 M out.bin", status_folder)
            process = subprocess.Popen(command, env=env, cwd=self.directory, stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE)
            self.addCleanup(process.kill)
            first_total = process.stdout.read(8)
            self.assertEqual(first_total, b"1048576\r")
            marker = env["RUNLINE_STATUS_FILE"].encode()
            programs = [int(pid) for pid in os.listdir("/proc") if pid.isdigit() and is_program_of(pid, marker)]
            self.assertEqual(len(programs), 1, programs)
            os.kill(programs[0], signal.SIGINT)
            rest, _ = process.communicate(timeout=60)
            status = program_status(process.returncode, status_path)
        self.assertEqual(status, 0xC000013A)
        written = (first_total + rest).split(b"\r")[-2]
        self.assertGreaterEqual(os.path.getsize(self.path()), int(written))
        self.assertLess(os.path.getsize(self.path()), 2000 * MIB)


def is_program_of(pid, marker):
    """Whether the process is randfile.exe started with this environment
    marker, the status file only its own runline names."""
    try:
        with open("/proc/%s/cmdline" % pid, "rb") as cmdline, open("/proc/%s/environ" % pid, "rb") as environ:
            return cmdline.read().startswith(b"randfile.exe\0") and marker in environ.read()
    except OSError:
        return False


class Console(Workspace, unittest.TestCase):
    """The program on a console: a terminal the test drives, which Wine makes
    the program's console, as Windows makes a console window. A terminal has
    no key for Ctrl+Break: Wine's console turns only the terminal's interrupt
    character into an event, Ctrl+C's, and Ctrl+\\ quits Wine outright."""

    def setUp(self):
        super().setUp()
        refusal = wine_runs.terminal_refusal()
        if refusal:
            self.skipTest(refusal)
        self.status_folder = tempfile.mkdtemp(prefix="randfile-console-")
        self.addCleanup(shutil.rmtree, self.status_folder, True)

    def start(self, words, **launch):
        for name in os.listdir(self.status_folder):
            os.remove(os.path.join(self.status_folder, name))
        terminal, status_path = wine_runs.start_in_terminal(words, self.directory, self.status_folder, **launch)
        self.addCleanup(terminal.close)
        return terminal, status_path

    def test_the_report_is_in_the_consoles_code_page_and_in_the_oem_one_elsewhere(self):
        # The OEM code page is 437 in the tests' locale, where ä is 0x84.
        name = "r\u00e4ndfile.exe"
        program = self.path(name)
        shutil.copy(RANDFILE, program)
        first_line = re.compile(r"Exception EInOutError in module %s at [0-9A-F]{8}\.$" % re.escape(name))
        for code_page, to_file in ((65001, False), (1252, False), (65001, True), (1252, True)):
            with self.subTest(code_page=code_page, to_file=to_file):
                error_file = self.path("err.txt") if to_file else None
                terminal, status_path = self.start("5 K " + windows_path("/dev/full"), code_page=code_page,
                                                   program=program, program_name=name, stderr_file=error_file)
                lines = terminal.wait_until_ended()
                terminal.close()
                self.assertEqual(program_status(None, status_path), 1)
                shown = [line for line in lines if line.startswith("Exception")]
                if to_file:
                    self.assertEqual(shown, [])
                    self.assertEqual(report_of(self.read_file("err.txt"), name.encode("cp437"))[1],
                                     "I/O error 112.")
                else:
                    self.assertEqual(len(shown), 1, lines)
                    self.assertRegex(shown[0], first_line)
                    self.assertEqual(lines[lines.index(shown[0]) + 1], "I/O error 112.")

    def test_every_total_is_on_the_console_as_soon_as_its_block_is_written(self):
        # The file is a FIFO, read a block at a time: the run waits in the
        # next block's write until the test reads on, so a total that is
        # held back never shows while the test waits for it. Each total
        # stands alone on its line: the carriage return after the one
        # before takes the cursor back, and no line feed follows.
        fifo = self.path("fifo")
        os.mkfifo(fifo)
        terminal, status_path = self.start("5 M fifo")
        reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        self.addCleanup(os.close, reader)
        taken = 0

        def take(upto):
            nonlocal taken
            deadline = time.monotonic() + 60
            while taken < upto and time.monotonic() < deadline:
                try:
                    got = len(os.read(reader, upto - taken))
                except BlockingIOError:
                    got = 0
                taken += got
                if not got:
                    time.sleep(0.01)
            self.assertEqual(taken, upto, "the run stopped writing")

        def only_total(total):
            return lambda lines: [line for line in lines if line.isdigit()] == [str(total)]
        for block in range(1, 6):
            take(block * MIB)
            terminal.wait_for(only_total(block * MIB), limit=30)
        lines = terminal.wait_until_ended()
        self.assertEqual(program_status(None, status_path), 0)
        self.assertEqual([line for line in lines if line.isdigit()], [str(5 * MIB)])

    def test_ctrl_c_typed_at_the_console_ends_the_run_with_windows_own_status(self):
        terminal, status_path = self.start("2000 M out.bin")
        terminal.wait_for(lambda lines: any(line.isdigit() for line in lines))
        terminal.keys("C-c")
        terminal.wait_until_ended()
        self.assertEqual(program_status(None, status_path), 0xC000013A)
        # The screen's last total, from what the terminal showed as it came.
        with open(terminal.log, "rb") as log:
            shown = [int(total) for total in re.findall(rb"(\d+)\r", log.read())]
        self.assertGreater(len(shown), 0)
        self.assertGreaterEqual(os.path.getsize(self.path()), shown[-1])
        self.assertLessEqual(os.path.getsize(self.path()), shown[-1] + MIB)
        self.assertLess(shown[-1], 2000 * MIB)


class NamedFaults(Workspace, unittest.TestCase):
    """Faults the suite names one by one, each a call of run_with_faults;
    the fault suite tries every call and error, these say what one of them
    must give."""

    def test_a_refused_close_of_the_file_is_reported_at_the_close_check(self):
        result = run_with_faults("3 M out.bin", self.directory, "CloseHandle:file:1:5")
        address, message = report_of(result.stderr, "randfile.exe")
        self.assertEqual((result.returncode, message, check_named_by(address)), (1, "File access denied.", "close"))
        # Every byte was written and flushed before the close.
        self.assertEqual(self.files(), {"out.bin": 3 * MIB})
        self.assertEqual(self.read_file("out.bin"), ZeroSeedReference.stream()[:3 * MIB])


class Documents(unittest.TestCase):
    def test_the_windows_case_by_hand_runs_as_tests_readme_shows_it(self):
        # The line names the windows preset's folder; another Windows build
        # runs it from its own.
        with open(os.path.join(os.environ["RANDFILE_SOURCE_DIR"], "tests", "README.md")) as readme:
            text = readme.read()
        block = text[text.index("## One case by hand"):].split("```sh\n", 1)[1].split("```", 1)[0]
        (line,) = [line for line in block.splitlines() if line.startswith("build/windows/run-case ")]
        build = os.path.dirname(RANDFILE)
        line = line.replace("build/windows/", build + "/", 1)
        result = subprocess.run(["sh", "-c", line], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                cwd=os.environ["RANDFILE_SOURCE_DIR"], timeout=300)
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertRegex(result.stdout, r"\nOK\n")


def tree(directory):
    """Every file under a folder, by its path from there, with its bytes."""
    found = {}
    for root, _, names in os.walk(directory):
        for name in names:
            path = os.path.join(root, name)
            found[os.path.relpath(path, directory)] = shared_cases.read(path)
    return found


OLD = b"old contents"


class WindowsNames(Workspace, unittest.TestCase):
    """Names as a Windows shell passes them, in UTF-16: each is the file
    written, whatever the ANSI code page lacks, and a look-alike that the
    ANSI line would have put in its place is left alone."""

    def run_case(self, words, before):
        """Runs the tool in a fresh folder holding `before` (a name ending
        in / is a folder) and gives its status and what the folder holds
        afterwards."""
        directory = tempfile.mkdtemp(prefix="randfile-names-", dir=self.directory)
        for name, contents in before.items():
            if name.endswith("/"):
                os.makedirs(os.path.join(directory, name))
            else:
                with open(os.path.join(directory, name), "wb") as file:
                    file.write(contents)
        result = run_line(words, directory)
        self.assertEqual(result.stderr, b"")
        if result.returncode:
            self.assertEqual(result.stdout, b"")
        return result.returncode, {name: len(data) if data != OLD else OLD for name, data in tree(directory).items()}

    def test_a_name_outside_the_ansi_code_page_is_the_file_written(self):
        cases = [
            # The best-fit twin that the ANSI line would have overwritten.
            ("1 K żółw.bin", {"zólw.bin": OLD}, 0, {"żółw.bin": 1024, "zólw.bin": OLD}),
            # Fullwidth forms that best fit turns into a separator, a quote
            # or a colon are ordinary characters of the name.
            ("1 K sub／f.bin", {"sub/": None}, 0, {"sub／f.bin": 1024}),
            ("1 K sub＼f.bin", {"sub/": None}, 0, {"sub＼f.bin": 1024}),
            ("1 K a：b.bin", {}, 0, {"a：b.bin": 1024}),
            ("1 K ＂ab.bin＂", {}, 0, {"＂ab.bin＂": 1024}),
            ("1 K ＂a b.bin＂", {"a b.bin": OLD}, 2, {"a b.bin": OLD}),
            ("1 K 日本.bin", {}, 0, {"日本.bin": 1024}),
            ("1 K 😀.bin", {}, 0, {"😀.bin": 1024}),
            ("1 K Ωmega.bin", {"Omega.bin": OLD}, 0, {"Ωmega.bin": 1024, "Omega.bin": OLD}),
            # A lone surrogate has no exact form the tool could pass on.
            ("1 K a\udc00b.bin", {"a?b.bin": OLD}, 2, {"a?b.bin": OLD}),
        ]
        for words, before, status, after in cases:
            with self.subTest(words=words):
                self.assertEqual(self.run_case(words, before), (status, after))

    def test_fullwidth_digits_and_units_are_no_digits_and_no_unit(self):
        cases = [
            ("１２ K x.bin", 2, {}),
            ("1２ K x.bin", 2, {}),
            ("12 Ｋ x.bin", 0, {"x.bin": 12}),
            ("12 Ｍ x.bin", 0, {"x.bin": 12}),
            ("12 K x.bin", 0, {"x.bin": 12288}),
        ]
        for words, status, after in cases:
            with self.subTest(words=words):
                self.assertEqual(self.run_case(words, {}), (status, after))

    def test_the_path_limit_counts_utf16_units(self):
        # An emoji is two UTF-16 units and four UTF-8 bytes: 259 units here
        # are 139 characters and 499 bytes.
        folder = "😀" * 60
        for name, status in (("x" * 17, 0), ("x" * 18, 2)):
            path = "%s\\%s\\%s" % (folder, folder, name)
            with self.subTest(units=len(path.encode("utf-16-le")) // 2):
                code, after = self.run_case("1 B " + path, {folder + "/" + folder + "/": None})
                self.assertEqual((code, after), (status, {os.path.join(folder, folder, name): 1} if status == 0 else {}))

    def test_a_relative_path_whose_full_path_is_past_max_path_is_written(self):
        # A deep current folder: the name fits the limit, its full path does
        # not. The hook refuses such a path unless it is in the \\?\ form, as
        # Windows does; Wine alone takes it either way.
        # Windows and Wine take a current folder of up to 258 characters.
        deep = self.directory
        while len(windows_path(deep)) < 200:
            deep = os.path.join(deep, "d" * 20)
        self.assertLess(len(windows_path(deep)), 240, "the scratch folder is too deep for this case")
        os.makedirs(deep)
        name = "n" * 100 + ".bin"
        self.assertGreater(len(windows_path(os.path.join(deep, name))), 300)
        result = run_line("5 K " + name, deep, hook={"RANDFILE_HOOK_WINDOWS_PATH_LIMIT": "1"})
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(os.listdir(deep), [name])
        self.assertEqual(os.path.getsize(os.path.join(deep, name)), 5120)

    def test_a_renamed_program_is_named_in_the_report_as_the_console_shows_it(self):
        # Wine's OEM code page is 437 in the locale wine_runs gives it; a
        # character that code page lacks shows as "?".
        # A name as long as the Linux file system under Wine holds, 255
        # bytes, of characters three bytes long in UTF-8, is named whole too
        # (the report's unit test holds the longest NTFS name to its buffer).
        longest = "日" * 83 + ".exe"
        cases = [(name, name.encode("cp437", "replace"))
                 for name in ("randfilé.exe", "randfileΩ.exe", "日本.exe", "randfile.exe", longest)]
        # A control character shows as "?" too, whatever the code page.
        # Wine refuses a name with a character below 32; DEL and the C1
        # controls it takes.
        cases += [(name, b"rand?file.exe") for name in ("rand\x7ffile.exe", "rand\u0085file.exe", "rand\u009bfile.exe")]
        for name, shown in cases:
            with self.subTest(name=name):
                program = os.path.join(self.directory, name)
                shutil.copy(RANDFILE, program)
                result = run_line("3 B " + windows_path("/dev/full"), self.directory, program=program,
                                  program_name=name)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(len(result.stderr.split(b"\r\n")), 4, result.stderr)
                self.assertEqual(report_of(result.stderr, shown)[1], "I/O error 112.")

    def test_a_path_in_the_nt_form_is_opened_as_written_at_every_length(self):
        # At 258 units and more the full path of such a name would be
        # another path; Windows takes the name as it stands at every length
        # the command line allows.
        prefix = "\\??\\" + windows_path(self.directory) + "\\"
        for units in (257, 258, 259):
            name = "n" * (units - len(prefix))
            with self.subTest(units=units):
                result = run_line("1 B " + prefix + name, self.directory)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertEqual(os.path.getsize(self.path(name)), 1)

    def test_a_program_name_with_a_lone_surrogate_is_no_reason_to_refuse_the_line(self):
        # NTFS takes a folder name that is no valid UTF-16; the tool never
        # reads its own name, and converts strictly only the words it reads.
        result = run_line("3 K out.bin", self.directory, program_name="C:\\x\ud800y\\randfile.exe")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(self.files(), {"out.bin": 3072})
        result = run_line("3 K out\ud800.bin", self.directory)
        self.assertEqual((result.returncode, result.stdout, self.files()), (2, b"", {"out.bin": 3072}))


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
