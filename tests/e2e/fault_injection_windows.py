"""Every Win32 call the Windows program imports, made to fail in turn by the
hook DLL under Wine, and every run held to the exit-status contract that
contract.py states for every build.

The calls come from a census: one clean run for each set-up, in which the
hook counts each call, per handle where the call takes one. Each call is
then failed at its 1st, 2nd, 3rd and last occurrence and at every one from
the first on, with the errors below. 0 is among them, a failure that gives
no reason. WriteFile also writes half and says so, or says it wrote nothing.
On top of those, the report's own calls are failed while a write or the
close fails, and the stream is the one a zero seed gives, so that every
file is held to it byte for byte.

RANDFILE_FAULTS_PART says how much runs: "core", a part that fits a small
CI machine (one size, set-ups with an existing file, and fewer errors), or
"all". RANDFILE_SOURCE_DIR is the source tree and RANDFILE_ADDR2LINE the
cross addr2line, which lead a report's address to its check; the rest is as
wine_runs.py describes.
"""
# SPDX-FileCopyrightText: 2026 the randfile authors
# SPDX-License-Identifier: MIT
import collections
import itertools
import os
import subprocess
import tempfile
import time
import unittest

import contract
from shared_cases import MIB, read, read_if_present, totals
from wine_runs import ZeroSeedReference, check_named_by, hooked_calls, run_with_faults

PART = os.environ.get("RANDFILE_FAULTS_PART", "all")
OLD_CONTENTS = b"old!" * 1000000
TIME_LIMIT = 60

# Access denied, invalid handle, not enough memory, disk full, operation
# aborted, device I/O error, and no reason at all: what every call that can
# fail is failed with.
ERRORS = ["5", "6", "8", "112", "995", "1117", "0"]
CORE_ERRORS = ["5", "112", "0"]


class Call(collections.namedtuple("Call", "kind errors check", defaults=((), None))):
    """What the suite knows of one hooked call (tests/README.md, "A Windows
    fault case"):

      kind    "infallible": counted, never failed; "seed" or "before-file":
              made before the output file exists, so that a failure ends the
              run silently with status 2; "examination": of a standard
              handle or the file, whose failure may hide the totals, or the
              report, since the stream may then be the file; "output": the
              output file's own write, flush or close, whose failure on the
              file must show; "report": the report's own, which only a
              failure reaches; "other".
      errors  the effects of its own beyond ERRORS (FaultHook.cpp's
              EFFECT: a code, "keep", "half", "nothing", "null").
      check   the write loop's check its failure on the output file must
              name, or None for any.
    """


# One row for each call of HOOKED_CALLS in FaultHook.cpp; a test holds the
# two lists to each other.
CALLS = {
    "CreateFileW": Call("before-file", ("2", "3", "32", "206")),
    "GetFullPathNameW": Call("before-file", ("206",)),
    "SetConsoleCtrlHandler": Call("before-file"),
    "CryptAcquireContextA": Call("seed"),
    "CryptGenRandom": Call("seed"),
    "CryptReleaseContext": Call("other"),
    "QueryPerformanceCounter": Call("other"),
    "GetTickCount": Call("infallible"),
    "GetStdHandle": Call("examination", ("null",)),
    "GetFileType": Call("examination"),
    "GetFileInformationByHandle": Call("examination"),
    "GetFileInformationByHandleEx": Call("examination"),
    # A failure that leaves the last error as it was ("keep"): a code an
    # earlier call left behind (183 after a create over an existing file)
    # is never this call's reason.
    "WriteFile": Call("output", ("232", "233", "half", "nothing", "keep")),
    "FlushFileBuffers": Call("output", ("1", "keep"), "sync"),
    "CloseHandle": Call("output", ("keep",), "close"),
    "MultiByteToWideChar": Call("other", ("1113",)),
    "WideCharToMultiByte": Call("other"),
    "VirtualQuery": Call("report"),
    "GetModuleFileNameW": Call("report"),
    "GetConsoleMode": Call("report"),
    "GetConsoleOutputCP": Call("report"),
    "GetCommandLineW": Call("infallible"),
    "GetErrorMode": Call("infallible"),
    "SetErrorMode": Call("infallible"),
    "GetLastError": Call("infallible"),
    "SetLastError": Call("infallible"),
    "ExitProcess": Call("infallible"),
    "memcpy": Call("infallible"),
    "strlen": Call("infallible"),
}


class SetUp(collections.namedtuple("SetUp", "count unit stdout existing")):
    """One way of starting the tool. stdout is "file", "absent", "pipe",
    "output" (the output file itself) or "stderr-output" (standard error
    the output file, standard output a file)."""

    def __str__(self):
        return "%s %s stdout=%s%s" % (self.count, self.unit, self.stdout, " existing" if self.existing else "")

    @property
    def size(self):
        return int(self.count) * {"M": MIB, "K": 1024, "B": 1}[self.unit]

    @property
    def totals(self):
        if self.size == 0:
            return b""
        blocks = [n * MIB for n in range(1, self.size // MIB + 1)]
        return totals(*blocks, self.size)


STDOUT_KINDS = ["file", "absent", "pipe", "output", "stderr-output"]
SET_UPS = [SetUp(count, unit, stdout, existing)
           for (count, unit), stdout, existing in itertools.product((("3", "M"), ("1", "K")), STDOUT_KINDS,
                                                                   (True, False))]
SET_UPS += [SetUp("0", "B", "pipe", True), SetUp("0", "B", "absent", False)]
if PART == "core":
    SET_UPS = [set_up for set_up in SET_UPS if set_up.existing and set_up.unit != "K"]

STREAM = None


def run(set_up, faults, census_file=None):
    """Runs the tool once in a fresh folder with these faults (the hook's
    CALL:ROLE:WHEN:EFFECT) and gives the Outcome and the run's census."""
    with tempfile.TemporaryDirectory(prefix="randfile-win-faults-") as directory:
        path = os.path.join(directory, "out.bin")
        if set_up.existing:
            with open(path, "wb") as file:
                file.write(OLD_CONTENTS)
        census_path = census_file or os.path.join(directory, "census.txt")
        totals_path = os.path.join(directory, "totals")
        options = {}
        if set_up.stdout == "file":
            options = dict(stdout_file=totals_path)
        elif set_up.stdout == "absent":
            options = dict(no_stdout=True)
        elif set_up.stdout == "output":
            options = dict(stdout_file=path, stdout_kept=True)
        elif set_up.stdout == "stderr-output":
            options = dict(stdout_file=totals_path, stderr_file=path)
        try:
            result = run_with_faults("%s %s out.bin" % (set_up.count, set_up.unit), directory, *faults,
                                     census=census_path, timeout=TIME_LIMIT, stdin=subprocess.DEVNULL, **options)
            status, out, err = result.returncode, result.stdout, result.stderr
        except subprocess.TimeoutExpired:
            status, out, err = None, b"", b""
        if set_up.stdout in ("file", "stderr-output") and os.path.exists(totals_path):
            out = read(totals_path)
        data = read_if_present(path)
        calls = read_census(census_path)
    flushed = None if calls is None else calls.get(("FlushFileBuffers", "file"), 0) > 0
    return contract.Outcome(status, out, err, data, flushed), calls


def read_census(path):
    if not os.path.exists(path):
        return None
    with open(path) as census:
        return {(call, role): int(count) for call, role, count in (line.split() for line in census)}


def census(set_up):
    outcome, calls = run(set_up, [])
    # The clean run itself is held to the contract, as a run with no fault.
    verdict = contract.judge(outcome, expectation(set_up, []), check_named_by)
    assert calls and not verdict, "%s, no fault: %s" % (set_up, verdict or "no census")
    return calls


def code_of(effect):
    """The code the report gives for a failure with this effect."""
    if effect in ("0", "nothing", "keep"):
        # A failure that gives no reason, and a write that says it wrote
        # nothing, are reported as a write fault.
        return contract.WRITE_FAULT
    return int(effect)


def expectation(set_up, faults):
    """What the contract allows a run with these faults to end with."""
    messages, statuses = set(), {0, 1, 2}
    must_show = silenced = lost = False
    check = None
    if set_up.stdout == "absent":
        messages.add(contract.message_for(contract.STANDARD_OUTPUT_UNUSABLE))
    for fault in faults:
        call, role, when, effect = fault.split(":")
        onward = when.endswith("+")
        if effect not in ("half", "null"):
            messages.add(contract.message_for(code_of(effect)))
        if effect == "half" and onward:
            # Half of every write comes down to a write of nothing.
            messages.add(contract.message_for(contract.WRITE_FAULT))
        kind = CALLS[call].kind
        if kind in ("seed", "before-file"):
            statuses &= {2}
        if role in ("out", "stdout"):
            messages.add(contract.message_for(contract.STANDARD_OUTPUT_UNUSABLE))
        if kind == "examination" and role in ("out", "stdout", "file"):
            silenced = True
        if role in ("err", "stderr") or (kind == "examination" and role == "file"):
            lost = True
        if kind == "output" and role == "file" and CALLS[call].check:
            check = CALLS[call].check
        # A write of half is only slow; a flush the file system does not
        # offer (1, "incorrect function") passes for a flush.
        if kind == "output" and (role == "file" or (call == "WriteFile" and role == "stdout")) and \
                effect != "half" and not (call == "FlushFileBuffers" and effect == "1"):
            must_show = True
    if set_up.size == 0:
        statuses = {2}
    untouched = OLD_CONTENTS if set_up.existing else None
    # The launcher made the file to be standard output or error.
    if set_up.stdout in ("output", "stderr-output") and not set_up.existing:
        untouched = b""
    return contract.Expectation(
        size=set_up.size, stream=STREAM, totals=set_up.totals, untouched=untouched,
        readable_stdout=set_up.stdout in ("file", "pipe", "stderr-output"),
        readable_stderr=set_up.stdout != "stderr-output", disk_file=True, messages=messages,
        must_show=must_show, totals_may_be_silenced=silenced, report_may_be_lost=lost, check=check,
        module="randfile.exe", time_limit=TIME_LIMIT, statuses=tuple(sorted(statuses)))


def rows(set_up, calls):
    """The fault lists worth a run for this set-up and its census."""
    errors = CORE_ERRORS if PART == "core" else ERRORS
    for (call, role), count in sorted(calls.items()):
        if CALLS[call].kind == "infallible":
            continue
        picks = sorted({n for n in (1, 2, 3, count) if n <= count})
        for effect in errors + list(CALLS[call].errors):
            if effect == "null" and role != "out" and role != "err":
                continue
            for n in picks:
                yield ["%s:%s:%d:%s" % (call, role, n, effect)]
            yield ["%s:%s:1+:%s" % (call, role, effect)]
    # The report's own calls failing while a write, the flush or the close
    # fails, where the run gets that far. The text conversions come first
    # for the command line and the path: the report's are the module name
    # into UTF-8 (the second WideCharToMultiByte), and its text back from
    # UTF-8 and into the console's code page, which the console calls
    # choose.
    if set_up.size == 0:
        return
    firsts = [first for first in ("WriteFile:file:1:112", "FlushFileBuffers:file:1:1117", "CloseHandle:file:1:5")
              if tuple(first.split(":")[:2]) in calls]
    nested = ["VirtualQuery:-:1+:5", "VirtualQuery:-:1+:0", "GetModuleFileNameW:-:1+:5",
              "GetModuleFileNameW:-:1+:0", "WideCharToMultiByte:-:2:122", "MultiByteToWideChar:-:2:87",
              "WideCharToMultiByte:-:3:87", "GetFileType:stderr:1+:6", "WriteFile:stderr:1:112",
              "WriteFile:stderr:2:112", "WriteFile:stderr:1+:0", "WriteFile:stderr:1:nothing",
              "WriteFile:stderr:1+:half", "GetConsoleMode:stderr:1+:6", "GetConsoleOutputCP:-:1+:0"]
    for first in firsts:
        for then in nested:
            yield [first, then]
        yield [first, "VirtualQuery:-:1+:5", "GetModuleFileNameW:-:1+:5"]
    # Calls that only a failure before them reaches: the weak fallback's
    # timers once the provider fails, and the older identity query once the
    # newer one fails.
    yield ["CryptGenRandom:-:1:5", "QueryPerformanceCounter:-:1:5"]
    for role in ("file", "stdout", "stderr"):
        if ("GetFileInformationByHandleEx", role) in calls:
            yield ["GetFileInformationByHandleEx:%s:1+:5" % role, "GetFileInformationByHandle:%s:1+:5" % role]
            yield ["GetFileInformationByHandleEx:%s:1+:5" % role, "GetFileInformationByHandle:%s:1+:0" % role]


def run_row(set_up, faults):
    outcome, calls = run(set_up, faults)
    verdict = contract.judge(outcome, expectation(set_up, faults), check_named_by)
    if verdict:
        # Whether the program ran at all (a run the hook saw leaves a
        # census) tells a fault of the tool's from one of the run's own;
        # a verdict on the status gives what the run printed besides.
        verdict += " (%s)" % ("census written" if calls else "no census")
    return verdict


def workers():
    # Wine's one server serialises much of every start; a few runs at once
    # keep it busy without making each run wait longer.
    return max(2, min(6, len(os.sched_getaffinity(0))))


class FaultInjection(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        global STREAM
        STREAM = ZeroSeedReference.stream()[:3 * MIB]

    def test_every_failing_call_keeps_the_status_contract(self):
        started = time.monotonic()
        _, runs, broken = contract.drive(SET_UPS, census, rows, run_row, workers())
        failures = ["%s, %s: %s" % (set_up, " ".join(faults), verdict) for set_up, faults, verdict in broken]
        covered = {fault.split(":")[0] for _, faults in runs for fault in faults}
        print("\nWindows fault injection (%s): %d runs over %d set-ups in %.0f s, calls failed: %s" %
              (PART, len(runs), len(SET_UPS), time.monotonic() - started, ", ".join(sorted(covered))))
        self.assertGreater(len(runs), 0)
        self.maxDiff = None
        self.assertEqual(sorted(failures), [])

    def test_the_table_has_a_row_for_every_hooked_call(self):
        self.assertEqual(set(CALLS), hooked_calls())

    def test_the_census_sees_the_calls_that_matter(self):
        # A hook that missed the program's imports would count nothing, and
        # every run would pass for want of a fault.
        calls = census(SetUp("3", "M", "pipe", True))
        for call in ("CreateFileW", "GetFullPathNameW", "WriteFile", "FlushFileBuffers", "CloseHandle",
                     "CryptGenRandom"):
            self.assertTrue(any(name == call for name, _ in calls), call)
        self.assertEqual(calls[("WriteFile", "file")], 3)


if __name__ == "__main__":
    unittest.main()
