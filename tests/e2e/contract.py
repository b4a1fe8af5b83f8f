"""The exit-status contract of the manual page, stated once, and held to
every run of the fault suites, Linux's and Windows' alike.

  0: the exact file, flushed to its storage when it is a disk file, the
     exact totals, and nothing on standard error. Never after a fault that
     must show.
  1: the file exists and holds an exact prefix of the stream. The totals
     printed are a prefix of the run's totals, none beyond the file.
     Standard error holds the two-line report, whose address leads to one
     of the write loop's checks and whose message is one the fault can give.
  2: nothing printed, nothing created or changed.

A run that outlives its time limit is a hang, and a failure.
"""
# SPDX-FileCopyrightText: 2026 the randfile authors
# SPDX-License-Identifier: MIT
import collections
import concurrent.futures
import errno
import os
import re

from reports import first_line_pattern, report_of

SOURCE_DIR = os.environ["RANDFILE_SOURCE_DIR"]


def switch_cases(source_file, function, case, value):
    """The cases of the one switch in `function` of a source file of the
    tool's, as {case: value}; several cases before one value share it. The
    tables live in the code alone, and the suites read them from there."""
    with open(os.path.join(SOURCE_DIR, source_file)) as source:
        text = source.read()
    body = re.search(r"\b%s\([^)]*\)\n\{(.*?)\n\}" % function, text, re.S).group(1)
    table, waiting = {}, []
    for label, result in re.findall(r"case (%s):(?:\s*%s)?" % (case, value), body):
        waiting.append(label)
        if result:
            table.update((name, result) for name in waiting)
            waiting = []
    return table


# The report's texts by code, from tool/Report.cpp.
NAMED_CODES = {int(code): text for code, text in
               switch_cases("tool/Report.cpp", "IoErrorMessage", r"\d+", r'text = "([^"]*)"').items()}
# The Windows code the Linux build reports for each errno, from
# tool/Platform_linux.cpp; any other errno has LINUX_CODE_BIT set, below.
WINDOWS_CODES = {name: int(code) for name, code in
                 switch_cases("tool/Platform_linux.cpp", "WindowsErrorCode", r"E[A-Z]+", r"return (\d+);").items()}


def constant(source_file, name):
    """A code the tool defines as `constexpr int32_t NAME = VALUE;`, its
    value read from the source, where the code is written once."""
    with open(os.path.join(SOURCE_DIR, source_file)) as source:
        value = re.search(r"constexpr int32_t %s = (\w+);" % name, source.read()).group(1)
    return int(value, 0)


# The tool's own code for a standard output it cannot use, from
# tool/Platform.h; the code of a write that wrote nothing on Linux, from
# tool/Platform_linux.cpp (ERROR_WRITE_FAULT, which the Windows build takes
# from its SDK: the same 29); and the bit
# the Linux build sets in the code of an errno that has no Windows
# counterpart, from the default case of its WindowsErrorCode.
STANDARD_OUTPUT_UNUSABLE = constant("tool/Platform.h", "StandardOutputUnusable")
WRITE_FAULT = constant("tool/Platform_linux.cpp", "WriteFaultCode")
with open(os.path.join(SOURCE_DIR, "tool/Platform_linux.cpp")) as _source:
    LINUX_CODE_BIT = int(re.search(r"default: return (0x[0-9a-fA-F]+) \| error;", _source.read()).group(1), 16)


def linux_code(error_name):
    """The code the Linux build reports for an errno, by its name."""
    return WINDOWS_CODES.get(error_name, LINUX_CODE_BIT | getattr(errno, error_name))


def message_for(code):
    """The report's second line, without its line end, for a code."""
    return NAMED_CODES.get(code, "I/O error %d" % code) + "."


# What a run left behind: the exit status (None for a hang), what standard
# output and standard error received, the output file's bytes (None when
# there is none), and whether the file was flushed to its storage (None
# where the suite cannot tell).
Outcome = collections.namedtuple("Outcome", "status out err data flushed")


class Expectation(collections.namedtuple("Expectation", [
        "size",            # the bytes asked for
        "stream",          # the stream the file must be a prefix of, or None where it is not known
        "totals",          # the totals of a good run, as printed
        "untouched",       # what stands at the path before the run, or None
        "readable_stdout", "readable_stderr",  # whether the suite sees the stream by itself
        "disk_file",       # whether the output file is a disk file, which a good run flushes
        "messages",        # the report messages the fault may give
        "must_show",       # the fault cannot pass for a good run
        "totals_may_be_silenced",  # the fault may hide whether standard output is the file
        "report_may_be_lost",      # the fault may reach the report's own writes
        "check",           # the check the report must name, or None for any of the write loop's
        "module",          # the program file's name as the report gives it
        "time_limit",
        "statuses"],       # the statuses the fault may end with
        defaults=((0, 1, 2),))):
    pass


def judge(outcome, expected, check_named_by):
    """What is wrong with one run, or None when it kept the contract.
    `check_named_by` gives the tag of the check a report's address leads
    to, or None."""
    status, out, err, data, flushed = outcome
    if status is None:
        return "hang: still running after %d s" % expected.time_limit
    if status not in expected.statuses:
        return "status %d, not %s, with standard error %r" % (status, " or ".join(map(str, expected.statuses)),
                                                              err[-300:])
    if status == 0:
        if expected.must_show:
            return "status 0 after a fault that must be reported"
        if data is None or len(data) != expected.size:
            return "status 0 with a file of %s bytes" % (None if data is None else len(data))
        if expected.stream is not None and data != expected.stream[:expected.size]:
            return "status 0 with a file that is not the stream"
        if expected.disk_file and flushed is False:
            return "status 0 without a flush of the file"
        allowed_totals = (expected.totals, b"") if expected.totals_may_be_silenced else (expected.totals,)
        if expected.readable_stdout and out not in allowed_totals:
            return "status 0 with totals %r" % out
        if expected.readable_stderr and err:
            return "status 0 with standard error %r" % err
        return None
    if status == 1:
        if data is None:
            return "status 1 without the file"
        if expected.stream is not None and data != expected.stream[:len(data)]:
            return "status 1 with a file that is not a prefix of the stream"
        if expected.readable_stdout:
            if not expected.totals.startswith(out):
                return "status 1 with totals %r" % out
            if any(int(total) > len(data) for total in out.split(b"\r") if total):
                return "status 1 with a total beyond the file's %d bytes" % len(data)
        if not expected.readable_stderr:
            return None
        try:
            address, message = report_of(err, expected.module)
        except AssertionError as failure:
            if expected.report_may_be_lost and is_cut_report(err, expected):
                return None
            return "status 1: %s" % failure
        if message not in expected.messages:
            return "status 1 with %r, not %s" % (message, " or ".join(sorted(expected.messages)))
        check = check_named_by(address)
        if check is None:
            return "status 1 with an address, %s, that leads to no check" % address
        if expected.check and check != expected.check:
            return "status 1 at the %s check, not the %s check" % (check, expected.check)
        return None
    if status == 2:
        if (expected.readable_stdout and out) or (expected.readable_stderr and err):
            return "status 2 with output %r %r" % (out, err)
        if data != expected.untouched:
            return "status 2 with the file %s" % ("created" if expected.untouched is None else
                                                  "changed to %d bytes" % (-1 if data is None else len(data)))
        return None
    # A status no end of the tool gives: what else the run printed may say
    # where it came from.
    return "status %d, with standard error %r" % (status, err[-300:])


def is_cut_report(err, expected):
    """Whether standard error holds what is left of a report whose writes
    failed: nothing, or the report and its empty line cut short anywhere."""
    if err.replace(b"\r", b"").replace(b"\n", b"") == b"":
        return True
    first = re.match(first_line_pattern(expected.module), err)
    if not first:
        return b"Exception EInOutError in module".startswith(err)
    rest = err[first.end():].replace(b"\r", b"").replace(b"\n", b"").decode(errors="replace")
    return any(message.startswith(rest) for message in expected.messages)


def drive(set_ups, census, rows, run_row, workers):
    """What both fault suites do: the census of every set-up, then a run of
    every row of faults that `rows(set_up, calls)` gives for it, `workers`
    at a time. Gives the census of each set-up, every (set-up, row) run, and
    the (set-up, row, verdict) of each run that broke the contract."""
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        calls = dict(zip(set_ups, pool.map(census, set_ups)))
        jobs = {pool.submit(run_row, set_up, row): (set_up, row)
                for set_up, found in calls.items() for row in rows(set_up, found)}
        verdicts = [(jobs[job], job.result()) for job in concurrent.futures.as_completed(jobs)]
    broken = [run + (verdict,) for run, verdict in verdicts if verdict]
    return calls, [run for run, _ in verdicts], broken
