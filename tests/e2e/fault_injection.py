"""Every system call the tool's own code makes, made to fail in turn with
strace's fault injection, and every run held to the exit-status contract
that contract.py states for every build.

The calls come from a census: one traced run for each set-up, whose calls
after the tool's first one (the SIGPIPE disposition) are the tool's own; the
dynamic loader's before it are left alone.

RANDFILE, RANDFILE_INTERPOSER and RANDFILE_SANITIZED are as helpers.py
describes; its reference stream and report-address lookup serve here too.
"""
import collections
import errno
import itertools
import os
import re
import subprocess
import tempfile
import time
import unittest

import contract
from helpers import INTERPOSER, RANDFILE, ZeroSeedReference, source_line_of, tagged_checks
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
}
DEFAULT_ERRORS = ["EIO", "ENOMEM", "EINVAL", "EINTR"]
# Calls whose failure only ever costs time or a name.
STAT_CALLS = {"newfstatat", "fstat", "statx"}

def message_for(error_name):
    return contract.message_for(contract.WINDOWS_CODES.get(error_name, 0x20000000 | getattr(errno, error_name)))


# How standard output is set up: a file of its own, a pipe, /dev/null, a
# full device, or the output file itself (and standard error with it).
STDOUT_KINDS = ["file", "pipe", "null", "full", "output", "output-and-stderr"]


class SetUp(collections.namedtuple("SetUp", "stdout stdin_closed existing seed")):
    """One way of starting the tool. seed "zero" fixes the stream; "urandom"
    filters getrandom out for every call, so the seed comes from /dev/urandom."""

    def __str__(self):
        return "stdout=%s%s%s%s" % (self.stdout, " stdin-closed" if self.stdin_closed else "",
                                    " existing" if self.existing else "",
                                    " urandom" if self.seed == "urandom" else "")


SET_UPS = [SetUp(stdout, closed, existing, "zero")
           for stdout, closed, existing in itertools.product(STDOUT_KINDS, (False, True), (False, True))]
SET_UPS += [SetUp("file", False, True, "urandom"), SetUp("pipe", True, False, "urandom")]


STREAM = None
CHECK_LINES = None
ADDRESS_LINES = {}


def check_named_by(address):
    """The tag of the check that a report's address leads to, or None."""
    if address not in ADDRESS_LINES:
        line = source_line_of(address)
        ADDRESS_LINES[address] = CHECK_LINES.get(line[1]) if line and line[0] == "WriteLoop.cpp" else None
    return ADDRESS_LINES[address]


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
        # strace hands the preload library to the tool alone.
        trace = ["strace", "-qq", "-o", trace_file or "/dev/null", "-E", "LD_PRELOAD=" + INTERPOSER]
        for rule in rules:
            trace += ["-e", "inject=" + rule]
        env = dict(os.environ, RANDFILE_TEST_RANDOM="zero")
        env.pop("LD_PRELOAD", None)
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

        stdout = subprocess.PIPE if set_up.stdout == "pipe" else open_stdout()
        if stdout is not subprocess.PIPE:
            opened.append(stdout)
        stderr = stdout if set_up.stdout == "output-and-stderr" else subprocess.PIPE
        preexec = (lambda: os.close(0)) if set_up.stdin_closed else None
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
        return status, out, err, read_if_present(path)


def judge(set_up, call, error, every, result):
    """What is wrong with one run, or None when it kept the contract."""
    status, out, err, data = result
    # A getrandom filtered out hands the seed to /dev/urandom.
    known_stream = set_up.seed == "zero" and not (call == "getrandom" and error in ("ENOSYS", "EPERM"))
    untouched = OLD_CONTENTS if set_up.existing else None
    # A standard output that is the output file was opened without
    # truncation, so the tool finds the file there even when none existed.
    if set_up.stdout.startswith("output") and not set_up.existing:
        untouched = b""
    messages = {message_for(error)}
    if call in STAT_CALLS:
        messages.add("I/O error 105.")
    if set_up.stdout == "full":
        # The full device fails the totals whatever else does.
        messages.add("I/O error 112.")
    # A write or flush that fails for good cannot pass for a good run; one
    # that says "not now" is retried, and fails for good only when it says
    # so every time.
    not_now = ("EINTR", "EAGAIN")
    no_flush = ("EINVAL", "EROFS", "ENOSYS")
    must_show = (call == "write" and (every or error not in not_now)) or \
                (call == "fdatasync" and error not in no_flush and (every or error not in not_now))
    expected = contract.Expectation(
        size=SIZE, stream=STREAM if known_stream else None, totals=TOTALS, untouched=untouched,
        readable_stdout=set_up.stdout in ("file", "pipe"), readable_stderr=set_up.stdout != "output-and-stderr",
        disk_file=True, messages=messages, must_show=must_show,
        # A failed examination of a standard stream takes it for the output
        # file: the totals or the report are then left out.
        totals_may_be_silenced=call in STAT_CALLS,
        # The report's own writes fail only when writes fail from the
        # injected one onward, or when the full device failed the run first.
        report_may_be_lost=call in STAT_CALLS or (call == "write" and (every or set_up.stdout == "full")),
        check="sync" if call == "fdatasync" else None, module="randfile", time_limit=TIME_LIMIT)
    return contract.judge(contract.Outcome(status, out, err, data, None), expected, check_named_by)


def census(set_up):
    """The tool's own calls in one run: for each, how many the loader made
    before the tool's first, and how many the tool made."""
    with tempfile.NamedTemporaryFile(prefix="randfile-census-") as trace:
        run(set_up, [], trace.name)
        lines = trace.read().decode(errors="replace").splitlines()
    names = [match.group(1) for line in lines for match in [re.match(r"(\w+)\(", line)] if match]
    start = next(index for index, line in enumerate(lines) if line.startswith("rt_sigaction(SIGPIPE"))
    before = collections.Counter(names[:start])
    own = collections.Counter(names[start:])
    for name in RUNTIME_CALLS | {"exit_group"}:
        own.pop(name, None)
    return {name: (before[name], count) for name, count in own.items()}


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
    return judge(set_up, call, error, every, result)


class FaultInjection(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        global STREAM, CHECK_LINES
        STREAM = ZeroSeedReference.stream()[:SIZE]
        CHECK_LINES = {line: tag for tag, line in tagged_checks().items()}

    def test_every_failing_call_keeps_the_status_contract(self):
        started = time.monotonic()
        # The processors this run may use, which a pinned run has fewer of
        # than the machine.
        workers = min(8, len(os.sched_getaffinity(0)))
        calls, runs, broken = contract.drive(SET_UPS, census, rows, lambda set_up, row: run_row(set_up, *row),
                                             workers)
        failures = ["%s, %s=%s at %s: %s" % (set_up, call, error, when, verdict)
                    for set_up, (call, error, when, _), verdict in broken]
        covered = set().union(*calls.values())
        print("\nfault injection: %d runs in %.0f s over %s" %
              (len(runs), time.monotonic() - started, ", ".join(sorted(covered))))
        self.assertGreater(len(runs), 0)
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
