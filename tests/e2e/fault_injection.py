"""Every system call the tool's own code makes, made to fail in turn with
strace's fault injection, and every run held to the exit-status contract:

  0: the exact file and the exact totals, nothing on standard error;
  1: the two-line report, whose address leads to one of the write loop's
     checks and whose code is the injected error's, an exact prefix of the
     stream in the file, and a prefix of the totals, none beyond the file;
  2: nothing printed, nothing created or changed.

A run that outlives its time limit is a hang, and a failure. The calls come
from a census: one traced run for each set-up, whose calls after the tool's
first one (the SIGPIPE disposition) are the tool's own; the dynamic loader's
before it are left alone.

RANDFILE, RANDFILE_INTERPOSER and RANDFILE_SANITIZED are as helpers.py
describes; its reference stream and report-address lookup serve here too.
"""
import collections
import concurrent.futures
import errno
import itertools
import os
import re
import subprocess
import tempfile
import time
import unittest

from helpers import INTERPOSER, RANDFILE, ZeroSeedReference, source_line_of, tagged_checks
from shared_cases import MIB, report_of, totals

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

# How the tool's codes read in a report, for the errors injected here.
WINDOWS_CODES = {
    "ENOENT": 2, "EMFILE": 4, "EACCES": 5, "EPERM": 5, "EBADF": 6, "ENOMEM": 8, "EROFS": 19, "EINVAL": 87,
    "ENOSPC": 112, "ENAMETOOLONG": 206, "EFBIG": 223, "EPIPE": 232, "EIO": 1117, "EDQUOT": 1295,
}
NAMED_CODES = {2: "File not found", 4: "Too many open files", 5: "File access denied"}


def message_for(error_name):
    code = WINDOWS_CODES.get(error_name, 0x20000000 | getattr(errno, error_name))
    return NAMED_CODES.get(code, "I/O error %d" % code) + "."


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
            with open(stdout_path, "rb") as file:
                out = file.read()
        data = None
        if os.path.exists(path):
            with open(path, "rb") as file:
                data = file.read()
        return status, out, err, data


def judge(set_up, call, error, every, result):
    """What is wrong with one run, or None when it kept the contract."""
    status, out, err, data = result
    readable_stdout = set_up.stdout in ("file", "pipe")
    readable_stderr = set_up.stdout != "output-and-stderr"
    # A getrandom filtered out hands the seed to /dev/urandom.
    known_stream = set_up.seed == "zero" and not (call == "getrandom" and error in ("ENOSYS", "EPERM"))
    untouched = OLD_CONTENTS if set_up.existing else None
    # A standard output that is the output file was opened without
    # truncation, so the tool finds the file there even when none existed.
    if set_up.stdout.startswith("output") and not set_up.existing:
        untouched = b""
    if status is None:
        return "hang: still running after %d s" % TIME_LIMIT
    if status == 0:
        if data is None or len(data) != SIZE:
            return "status 0 with a file of %s bytes" % (None if data is None else len(data))
        if known_stream and data != STREAM:
            return "status 0 with a file that is not the stream"
        # A failed examination of the standard stream silences the totals.
        allowed_totals = (TOTALS, b"") if call in STAT_CALLS else (TOTALS,)
        if readable_stdout and out not in allowed_totals:
            return "status 0 with totals %r" % out
        if readable_stderr and err:
            return "status 0 with standard error %r" % err
        return None
    if status == 1:
        if data is None:
            return "status 1 without the file"
        if known_stream and data != STREAM[:len(data)]:
            return "status 1 with a file that is not a prefix of the stream"
        if readable_stdout:
            if not TOTALS.startswith(out):
                return "status 1 with totals %r" % out
            if any(int(total) > len(data) for total in out.split(b"\r") if total):
                return "status 1 with a total beyond the file's %d bytes" % len(data)
        # A standard error that cannot be examined might be the output file,
        # so it gets no report; and a failing write may be one of the
        # report's own, the text (what is left is its line end) or the line
        # end after it.
        lost_report = (call in STAT_CALLS and err == b"") or (call == "write" and err in (b"", b"\r\n"))
        if readable_stderr and not lost_report:
            if call == "write" and not err.endswith(b"\r\n\r\n"):
                err += b"\r\n"
            try:
                address, message = report_of(err, "randfile")
            except AssertionError as failure:
                return "status 1: %s" % failure
            allowed = {message_for(error)}
            if call in STAT_CALLS:
                allowed.add("I/O error 105.")
            if set_up.stdout == "full":
                # The full device fails the totals whatever else does.
                allowed.add("I/O error 112.")
            if message not in allowed:
                return "status 1 with %r, not %s" % (message, " or ".join(sorted(allowed)))
            if check_named_by(address) is None:
                return "status 1 with an address, %s, that leads to no check" % address
            if call == "fdatasync" and check_named_by(address) != "sync":
                return "status 1 for fdatasync at the %s check" % check_named_by(address)
        return None
    if status == 2:
        if (readable_stdout and out) or (readable_stderr and err):
            return "status 2 with output %r %r" % (out, err)
        if data != untouched:
            return "status 2 with the file %s" % ("created" if untouched is None else
                                                  "changed to %d bytes" % (-1 if data is None else len(data)))
        return None
    return "status %d" % status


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
        failures, covered, runs = [], set(), 0
        with concurrent.futures.ThreadPoolExecutor(workers) as pool:
            calls = dict(zip(SET_UPS, pool.map(census, SET_UPS)))
            jobs = {}
            for set_up, found in calls.items():
                covered.update(found)
                for row in rows(set_up, found):
                    jobs[pool.submit(run_row, set_up, *row)] = (set_up, row)
            for job in concurrent.futures.as_completed(jobs):
                runs += 1
                verdict = job.result()
                if verdict:
                    set_up, (call, error, when, _) = jobs[job]
                    failures.append("%s, %s=%s at %s: %s" % (set_up, call, error, when, verdict))
        print("\nfault injection: %d runs in %.0f s over %s" %
              (runs, time.monotonic() - started, ", ".join(sorted(covered))))
        self.assertGreater(runs, 0)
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
