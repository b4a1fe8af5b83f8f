"""Every system call the tool's own code makes, made to fail in turn with
strace's fault injection, and every run held to the exit-status contract
that contract.py states for every build.

The calls come from a census: one traced run for each set-up, whose calls
after the tool's first one (the SIGPIPE disposition) are the tool's own; the
dynamic loader's before it are left alone. The set-ups start the tool with
each kind of standard output, standard output or standard error closed,
and standard input closed. A second pass reaches the calls that only an
error path makes (poll after a write refused for now, say). After each
first failure that a run survives, a census of that run gives the calls
after it, and each of them is failed in turn with the first failure still
injected. Since strace keeps one injection per call, these are the other
calls; a later failure of the first one's own call is a row of the first
pass. The census also finds the output file's close, which must not fail
unreported.

RANDFILE, RANDFILE_INTERPOSER and RANDFILE_SANITIZED are as helpers.py
describes; its reference stream and report-address lookup serve here too.
"""
# SPDX-FileCopyrightText: 2026 the randfile authors
# SPDX-License-Identifier: MIT
import collections
import itertools
import os
import re
import subprocess
import tempfile
import time
import unittest

import contract
from helpers import RANDFILE, ZeroSeedReference, check_named_by, output_close, traced
from shared_cases import MIB, read, read_if_present, totals

# A sanitized build's runtime makes calls of its own among the tool's: it
# moves to and from an alternate signal stack around every exit.
RUNTIME_CALLS = {"sigaltstack"} if os.environ.get("RANDFILE_SANITIZED") else set()

SIZE = 3000000
TOTALS = totals(MIB, 2 * MIB, SIZE)
OLD_CONTENTS = b"old!" * 1500000
TIME_LIMIT = 30

# The errors worth injecting into each call; a call the table does not name
# gets DEFAULT_ERRORS.
ERRORS = {
    "openat": ["ENOENT", "EACCES", "EMFILE", "ENOSPC", "EIO", "EINTR"],
    "newfstatat": ["EIO", "ENOMEM", "EOVERFLOW", "EBADF"],
    "fstat": ["EIO", "ENOMEM", "EOVERFLOW", "EBADF"],
    "statx": ["EIO", "ENOMEM", "EBADF"],
    "write": ["EIO", "ENOSPC", "EDQUOT", "EFBIG", "EPIPE", "EBADF", "EINTR", "EAGAIN"],
    "fdatasync": ["EIO", "ENOSPC", "EDQUOT", "EINVAL", "EROFS", "ENOSYS", "EINTR"],
    "close": ["EIO", "ENOSPC", "EDQUOT", "EINTR"],
    "getrandom": ["EINTR", "ENOSYS", "EPERM", "EIO", "EAGAIN"],
    "read": ["EIO", "EINTR", "EAGAIN"],
    "readlink": ["ENOENT", "EACCES", "ENAMETOOLONG"],
    "poll": ["EINTR", "ENOMEM", "EINVAL", "EFAULT"],
    "fcntl": ["EBADF", "EINVAL", "EINTR"],
}
DEFAULT_ERRORS = ["EIO", "ENOMEM", "EINVAL", "EINTR"]
# Calls whose failure only ever costs time or a name.
STAT_CALLS = {"newfstatat", "fstat", "statx"}
# The examinations that tell a closed standard stream: one that fails may
# take an open stream for a closed one, or the other way round.
STREAM_CALLS = STAT_CALLS | {"fcntl"}

def message_for(error_name):
    return contract.message_for(contract.linux_code(error_name))


UNUSABLE_STDOUT = contract.message_for(contract.STANDARD_OUTPUT_UNUSABLE)


# How standard output is set up: a file of its own, a pipe, /dev/null, a
# full device, the output file itself (and standard error with it), or
# closed.
STDOUT_KINDS = ["file", "pipe", "null", "full", "output", "output-and-stderr", "closed"]


class SetUp(collections.namedtuple("SetUp", "stdout stdin_closed existing seed stderr_closed", defaults=(False,))):
    """One way of starting the tool. seed "zero" fixes the stream; "urandom"
    filters getrandom out for every call, so the seed comes from /dev/urandom."""

    def __str__(self):
        return "stdout=%s%s%s%s%s" % (self.stdout, " stdin-closed" if self.stdin_closed else "",
                                      " stderr-closed" if self.stderr_closed else "",
                                      " existing" if self.existing else "",
                                      " urandom" if self.seed == "urandom" else "")


SET_UPS = [SetUp(stdout, closed, existing, "zero")
           for stdout, closed, existing in itertools.product(STDOUT_KINDS, (False, True), (False, True))]
SET_UPS += [SetUp("file", False, True, "urandom"), SetUp("pipe", True, False, "urandom")]
SET_UPS += [SetUp(stdout, False, existing, "zero", True) for stdout, existing in
            itertools.product(("file", "pipe", "closed"), (False, True))]


STREAM = None
# The output file's close in each census's run, by strace's count of close
# calls, keyed by the set-up and the injections the census ran with.
OUTPUT_CLOSES = {}


def run(set_up, injections, trace_file=None):
    """Runs the tool once in a fresh folder under strace with these
    injections (strace's inject= expressions) and gives what the judge
    needs: status (None for a hang), stdout, stderr, the file or None."""
    with tempfile.TemporaryDirectory(prefix="randfile-faults-") as directory:
        path = os.path.join(directory, "out.bin")
        if set_up.existing:
            with open(path, "wb") as file:
                file.write(OLD_CONTENTS)
        rules = list(injections)
        if set_up.seed == "urandom":
            rules.append("getrandom:error=ENOSYS")
        trace, env = traced(rules, trace_file)
        stdout_path = os.path.join(directory, "totals")
        opened = []

        def open_stdout():
            if set_up.stdout == "file":
                return open(stdout_path, "wb")
            if set_up.stdout == "null":
                return open(os.devnull, "wb")
            if set_up.stdout == "full":
                return open("/dev/full", "wb")
            # As a shell's 1<> would: the same file, not truncated.
            return os.fdopen(os.open(path, os.O_WRONLY | os.O_CREAT, 0o644), "wb")

        stdout = {"pipe": subprocess.PIPE, "closed": subprocess.DEVNULL}.get(set_up.stdout) or open_stdout()
        if stdout not in (subprocess.PIPE, subprocess.DEVNULL):
            opened.append(stdout)
        stderr = stdout if set_up.stdout == "output-and-stderr" else subprocess.PIPE
        # The streams the tool starts without, closed in the child before
        # strace starts it.
        closed = [number for number, is_closed in ((0, set_up.stdin_closed), (1, set_up.stdout == "closed"),
                                                   (2, set_up.stderr_closed)) if is_closed]
        preexec = (lambda: [os.close(number) for number in closed]) if closed else None
        try:
            process = subprocess.Popen(trace + [RANDFILE, str(SIZE), "B", path], stdin=subprocess.DEVNULL,
                                       stdout=stdout, stderr=stderr, env=env, preexec_fn=preexec)
            try:
                out, err = process.communicate(timeout=TIME_LIMIT)
                status = process.returncode
            except subprocess.TimeoutExpired:
                process.kill()
                process.communicate()
                status, out, err = None, b"", b""
        finally:
            for file in opened:
                file.close()
        if set_up.stdout == "file":
            out = read(stdout_path)
        if set_up.stderr_closed:
            err = b""
        return status, out, err, read_if_present(path)


def judge(set_up, call, error, every, result, survived=None, closes_output=False):
    """What is wrong with one run, or None when it kept the contract.
    `survived` is the (call, error) of a first failure injected before this
    one, which a run outlives by itself; `closes_output` says that the
    injection fails the output file's close."""
    status, out, err, data = result
    # A getrandom filtered out hands the seed to /dev/urandom.
    faults = [(call, error)] + ([survived] if survived else [])
    known_stream = set_up.seed == "zero" and not any(
        fault_call == "getrandom" and fault_error in ("ENOSYS", "EPERM") for fault_call, fault_error in faults)
    # What a survived first failure leaves: an examination that failed may
    # still have hidden the totals or the report.
    examined = any(fault_call in STREAM_CALLS for fault_call, _ in faults)
    untouched = OLD_CONTENTS if set_up.existing else None
    # A standard output that is the output file was opened without
    # truncation, so the tool finds the file there even when none existed.
    if set_up.stdout.startswith("output") and not set_up.existing:
        untouched = b""
    messages = {message_for(error)}
    if survived:
        messages.add(message_for(survived[1]))
    if call in STAT_CALLS:
        messages.add(UNUSABLE_STDOUT)
    if call in ("fcntl", "close"):
        # A closed stream taken for an open one refuses its writes; and an
        # injected failure of close leaves the descriptor open, which the
        # kernel never does, so a placeholder the tool closes stays in a
        # closed stream's place and refuses the totals.
        messages.add(message_for("EBADF"))
    if set_up.stdout == "closed":
        # A run without standard output ends with the tool's own code.
        messages.add(UNUSABLE_STDOUT)
    if set_up.stdout == "full":
        # The full device fails the totals whatever else does.
        messages.add("I/O error 112.")
    # A write or flush that fails for good cannot pass for a good run; one
    # that says "not now" is retried, and fails for good only when it says
    # so every time.
    not_now = ("EINTR", "EAGAIN")
    no_flush = ("EINVAL", "EROFS", "ENOSYS")
    # A wait for a refused write that fails ends the write for good.
    # A closed standard output is reported, unless the examination that
    # tells it is closed fails, and the tool takes it for the output file.
    # A close that fails for any reason but an interruption may have lost
    # what the file system held back (on NFS, or under a quota, say).
    close_lost_data = closes_output and error != "EINTR"
    must_show = (set_up.stdout == "closed" and call not in STREAM_CALLS) or \
                close_lost_data or \
                (call == "write" and (every or error not in not_now)) or \
                (call == "poll" and error != "EINTR") or \
                (call == "fdatasync" and error not in no_flush and (every or error not in not_now))
    expected = contract.Expectation(
        size=SIZE, stream=STREAM if known_stream else None, totals=TOTALS, untouched=untouched,
        readable_stdout=set_up.stdout in ("file", "pipe"),
        readable_stderr=set_up.stdout != "output-and-stderr" and not set_up.stderr_closed,
        disk_file=True, messages=messages, must_show=must_show,
        # A failed examination of a standard stream takes it for the output
        # file: the totals or the report are then left out.
        totals_may_be_silenced=examined,
        # The report's own writes fail only when writes fail from the
        # injected one onward, or when the full device failed the run first.
        report_may_be_lost=examined or (call == "write" and (every or set_up.stdout in ("full", "closed"))),
        # Only the output file's own close fails where every close fails
        # from one on: a placeholder left open refuses the totals first.
        check="sync" if call == "fdatasync" else "close" if close_lost_data and not every else None,
        module="randfile", time_limit=TIME_LIMIT)
    return contract.judge(contract.Outcome(status, out, err, data, None), expected, check_named_by)


def census(set_up, injections=()):
    """The tool's own calls in one run: for each, how many were made before
    the tool's first (the loader's), and how many the tool made. With
    `injections`, a first failure to inject, the calls are those after the
    failure, and the count before it is of every call up to it."""
    with tempfile.NamedTemporaryFile(prefix="randfile-census-") as trace:
        run(set_up, injections, trace.name)
        lines = trace.read().decode(errors="replace").splitlines()
    calls = [(match.group(1), line) for line in lines for match in [re.match(r"(\w+)\(", line)] if match]
    names = [name for name, _ in calls]
    OUTPUT_CLOSES[set_up, tuple(injections)] = output_close(lines)
    if injections:
        start = next(index for index, (_, line) in enumerate(calls) if line.endswith("(INJECTED)")) + 1
    else:
        start = next(index for index, (_, line) in enumerate(calls) if line.startswith("rt_sigaction(SIGPIPE"))
    before = collections.Counter(names[:start])
    own = collections.Counter(names[start:])
    for name in RUNTIME_CALLS | {"exit_group"}:
        own.pop(name, None)
    return {name: (before[name], count) for name, count in own.items()}


def fails_output_close(call, when, output_close):
    """Whether strace's when= for this call fails the output file's close."""
    if call != "close" or output_close is None:
        return False
    first = int(when.rstrip("+"))
    return first <= output_close if when.endswith("+") else first == output_close


def rows(set_up, calls):
    """(call, error, strace's when=, every) for each fault worth a run: the
    1st, 2nd, 3rd and last of the tool's calls, and every call from the
    first on."""
    for call, (offset, count) in sorted(calls.items()):
        picks = sorted({n for n in (1, 2, 3, count) if n <= count})
        for error in ERRORS.get(call, DEFAULT_ERRORS):
            for n in picks:
                yield call, error, str(offset + n), False
            yield call, error, "%d+" % (offset + 1), True


def run_row(set_up, call, error, when, every):
    result = run(set_up, ["%s:error=%s:when=%s" % (call, error, when)])
    return judge(set_up, call, error, every, result,
                 closes_output=fails_output_close(call, when, OUTPUT_CLOSES[set_up, ()]))


# The set-ups the second pass starts from: the two kinds of standard output
# whose totals the suite reads, and a seed read from /dev/urandom.
NESTED_SET_UPS = [SetUp("pipe", False, False, "zero"), SetUp("file", False, True, "zero"),
                  SetUp("file", False, False, "urandom")]


class AfterFirst(collections.namedtuple("AfterFirst", "set_up call error when")):
    """A set-up with a first failure injected, one that a run outlives."""

    def __str__(self):
        return "%s, after %s=%s at %s" % (self.set_up, self.call, self.error, self.when)


def survived_first_failures(set_up):
    """Each (call, error) that fails the first of the tool's own calls of
    its kind and leaves a good run: a write or flush refused for now, a
    flush the file system does not offer, a read interrupted."""
    calls = census(set_up)
    found = []
    for call, (offset, _) in sorted(calls.items()):
        for error in ERRORS.get(call, DEFAULT_ERRORS):
            when = str(offset + 1)
            result = run(set_up, ["%s:error=%s:when=%s" % (call, error, when)])
            if result[0] == 0 and judge(set_up, call, error, False, result) is None:
                found.append(AfterFirst(set_up, call, error, when))
    return found


def nested_census(first):
    # strace keeps one injection per call, so the later failures are of the
    # other calls; a later one of the first failure's own call is a row of
    # the first pass, since the call refused for now is made again.
    calls = census(first.set_up, ["%s:error=%s:when=%s" % (first.call, first.error, first.when)])
    calls.pop(first.call, None)
    return calls


def run_nested_row(first, call, error, when, every):
    first_rule = "%s:error=%s:when=%s" % (first.call, first.error, first.when)
    result = run(first.set_up, [first_rule, "%s:error=%s:when=%s" % (call, error, when)])
    return judge(first.set_up, call, error, every, result, survived=(first.call, first.error),
                 closes_output=fails_output_close(call, when, OUTPUT_CLOSES[first.set_up, (first_rule,)]))


class FaultInjection(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        global STREAM
        STREAM = ZeroSeedReference.stream()[:SIZE]

    def test_every_failing_call_keeps_the_status_contract(self):
        started = time.monotonic()
        # The processors this run may use, which a pinned run has fewer of
        # than the machine.
        workers = min(8, len(os.sched_getaffinity(0)))
        calls, runs, broken = contract.drive(SET_UPS, census, rows, lambda set_up, row: run_row(set_up, *row),
                                             workers)
        failures = ["%s, %s=%s at %s: %s" % (set_up, call, error, when, verdict)
                    for set_up, (call, error, when, _), verdict in broken]
        # Every run that gets past its first total closes the file.
        self.assertEqual([set_up for set_up in SET_UPS
                          if OUTPUT_CLOSES[set_up, ()] is None and set_up.stdout not in ("full", "closed")], [],
                         "a census found no close of the output file")
        covered = set().union(*calls.values())
        print("\nfault injection: %d runs in %.0f s over %s" %
              (len(runs), time.monotonic() - started, ", ".join(sorted(covered))))
        self.assertGreater(len(runs), 0)
        self.maxDiff = None
        self.assertEqual(sorted(failures), [])

    def test_every_call_after_a_survived_failure_keeps_the_status_contract(self):
        started = time.monotonic()
        workers = min(8, len(os.sched_getaffinity(0)))
        firsts = [first for set_up in NESTED_SET_UPS for first in survived_first_failures(set_up)]
        self.assertTrue(any(first.call == "write" and first.error == "EAGAIN" for first in firsts), firsts)
        calls, runs, broken = contract.drive(firsts, nested_census, rows,
                                             lambda first, row: run_nested_row(first, *row), workers)
        failures = ["%s, then %s=%s at %s: %s" % (first, call, error, when, verdict)
                    for first, (call, error, when, _), verdict in broken]
        clean = set().union(*(census(set_up) for set_up in NESTED_SET_UPS))
        reached = set().union(*calls.values())
        print("\nfault injection after a survived failure: %d runs in %.0f s after %d first failures (%s), "
              "over %s; only error paths reach %s" %
              (len(runs), time.monotonic() - started, len(firsts),
               ", ".join(sorted({"%s=%s" % (first.call, first.error) for first in firsts})),
               ", ".join(sorted(reached)), ", ".join(sorted(reached - clean)) or "no call"))
        self.assertIn("poll", reached)
        self.maxDiff = None
        self.assertEqual(sorted(failures), [])

    def test_a_closed_standard_input_never_costs_an_existing_file(self):
        # The output file would open on descriptor 0; whatever the tool
        # does about that must be done before the file is truncated.
        set_up = SetUp("pipe", True, True, "zero")
        for call in ("dup3", "dup2", "fcntl"):
            for error in ("EBADF", "EMFILE", "EINVAL"):
                with self.subTest(call=call, error=error):
                    result = run(set_up, ["%s:error=%s" % (call, error)])
                    self.assertIsNone(judge(set_up, call, error, True, result))

    def test_a_standard_output_that_cannot_be_examined_gets_no_totals(self):
        # Standard output is the output file, and the examinations that would
        # tell so fail: the tool must not take the stream for another file.
        set_up = SetUp("output", False, True, "zero")
        calls = census(set_up)
        for call in STAT_CALLS & set(calls):
            offset, count = calls[call]
            for n in range(1, count + 1):
                for error in ("EIO", "EOVERFLOW", "ENOMEM"):
                    with self.subTest(call=call, n=n, error=error):
                        result = run(set_up, ["%s:error=%s:when=%d" % (call, error, offset + n)])
                        self.assertIsNone(judge(set_up, call, error, False, result))

    def test_calls_refused_forever_end_the_run(self):
        cases = [("write", "EINTR"), ("write", "EAGAIN"), ("openat", "EINTR"), ("fdatasync", "EINTR"),
                 ("getrandom", "EINTR")]
        for stdout in ("pipe", "file"):
            set_up = SetUp(stdout, False, True, "zero")
            calls = census(set_up)
            for call, error in cases:
                with self.subTest(stdout=stdout, call=call, error=error):
                    offset = calls.get(call, (0, 0))[0]
                    result = run(set_up, ["%s:error=%s:when=%d+" % (call, error, offset + 1)])
                    self.assertIsNone(judge(set_up, call, error, True, result))


if __name__ == "__main__":
    unittest.main()
