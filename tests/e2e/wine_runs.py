"""How the Windows suites start randfile.exe under Wine.

Every run goes through runline.exe, which hands the tool an exact command
line, since Wine would requote a Unix argument list, and which can load the
hook DLL into the tool before its first instruction. A run can also have a
terminal of its own, which Wine makes the program's console
(start_in_terminal). RANDFILE and RUNLINE
name the two executables, RANDFILE_HOOK the hook DLL, WINE_RUN the wrapper
that runs a program in the build's Wine prefix WINE_PREFIX, RANDFILE_ADDR2LINE
the addr2line that reads the program, RANDFILE_SOURCE_DIR the source tree.
"""
# SPDX-FileCopyrightText: 2026 the randfile authors
# SPDX-License-Identifier: MIT
import functools
import os
import re
import shutil
import subprocess
import tempfile
import time

import reports
from shared_cases import ZeroSeedReference

RANDFILE = os.environ["RANDFILE"]
RUNLINE = os.environ["RUNLINE"]
HOOK = os.environ["RANDFILE_HOOK"]
WINE_RUN = os.environ["WINE_RUN"]
WINE_PREFIX = os.environ["WINE_PREFIX"]


def windows_path(path):
    # Wine shows the whole Unix file system as drive Z:.
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def runline_command(words, status_folder, no_stdout=False, stdout_file=None, stdout_kept=False,
                    stderr_file=None, hook=None, program=RANDFILE, program_name="randfile.exe"):
    """The command and environment that run `program` through runline with
    the command line 'PROGRAM_NAME WORDS' exactly, as UTF-16, and the file
    in `status_folder` where runline writes the program's status. A lone
    surrogate in `words` is passed as it stands. `hook`, a dict of the
    hook's settings, loads the hook DLL with them."""
    # Wine takes its code pages from the Unix locale, and Unix file names
    # in that locale's character set: in C.UTF-8 the names are UTF-8, the
    # ANSI code page is 1252 and the OEM one 437, wherever the tests run.
    env = dict(os.environ, LC_ALL="C.UTF-8")
    if no_stdout:
        env["RUNLINE_NO_STDOUT"] = "1"
    if stdout_file:
        env["RUNLINE_STDOUT_FILE"] = windows_path(stdout_file)
        if stdout_kept:
            env["RUNLINE_STDOUT_KEEP"] = "1"
    if stderr_file:
        env["RUNLINE_STDERR_FILE"] = windows_path(stderr_file)
    if hook is not None:
        env["RUNLINE_HOOK"] = windows_path(HOOK)
        env.update(hook)
    status_path = os.path.join(status_folder, "status")
    env["RUNLINE_STATUS_FILE"] = windows_path(status_path)
    command_path = os.path.join(status_folder, "command")
    with open(command_path, "wb") as command:
        text = "%s\0%s %s" % (windows_path(program), program_name, words)
        command.write(text.encode("utf-16-le", "surrogatepass"))
    env["RUNLINE_COMMAND_FILE"] = windows_path(command_path)
    return [WINE_RUN, WINE_PREFIX, RUNLINE], env, status_path


def program_status(returncode, status_path):
    """The program's own status, as runline wrote it: Wine's exit of runline
    itself can fail after it (RunLine.cpp says how). With no status
    written, runline's exit status tells what went wrong."""
    if os.path.exists(status_path):
        with open(status_path) as status:
            return int(status.read())
    return returncode


def run_line(words, directory, timeout=300, stdin=None, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **launch):
    """Runs the program as runline_command says, with `launch` its
    settings and these standard streams, and gives its status as
    program_status does."""
    with tempfile.TemporaryDirectory(prefix="randfile-runline-") as status_folder:
        command, env, status_path = runline_command(words, status_folder, **launch)
        result = subprocess.run(command, env=env, cwd=directory, timeout=timeout, stdin=stdin, stdout=stdout,
                                stderr=stderr)
        result.returncode = program_status(result.returncode, status_path)
    return result


ZERO_SEED = {"RANDFILE_HOOK_ZERO_SEED": "1"}


def run_with_faults(words, directory, *faults, census=None, **kwargs):
    """Runs 'randfile.exe WORDS' with the zero seed and the hook failing each
    of `faults`, written as the hook takes them, CALL:ROLE:WHEN:EFFECT
    ("CloseHandle:file:1:5", the first close of the output file failing
    with error 5; tests/README.md says what each field takes). `census`
    names a file for the hook's count of the calls made."""
    hook = dict(ZERO_SEED, RANDFILE_HOOK_FAULTS=";".join(faults))
    if census:
        hook["RANDFILE_HOOK_CENSUS"] = windows_path(census)
    return run_line(words, directory, hook=hook, **kwargs)


class Terminal:
    """A terminal of the test's own: a detached tmux session on a server of
    its own, in whose pane `command` runs. Started from a terminal, Wine
    makes that terminal the program's console, as Windows makes a console
    window. The pane's shell outlives a Ctrl+C, so that the screen stays to
    be read, and everything the pane shows is kept in `log` as it comes."""

    def __init__(self, command, env, cwd, log, width=160, height=40):
        self.server = "randfile-%d-%d" % (os.getpid(), id(self))
        self.log = log
        # The pane waits for a line before it starts the command, so that
        # the log takes everything the command shows.
        script = 'trap : INT; read go; cd "$1"; shift; "$@"; echo; echo "[ended]"; exec sleep 600'
        self.env = dict(env, LC_ALL="C.UTF-8", TERM=env.get("TERM") or "xterm")
        self.tmux("-f", "/dev/null", "new-session", "-d", "-x", str(width), "-y", str(height),
                  "sh", "-c", script, "sh", cwd, *command)
        self.tmux("pipe-pane", "-o", "cat >>'%s'" % log)
        self.keys("Enter")

    def tmux(self, *words):
        return subprocess.run(["tmux", "-L", self.server] + list(words), env=self.env, stdout=subprocess.PIPE,
                              check=True, text=True, timeout=60).stdout

    def keys(self, *keys):
        """Types these keys at the terminal, as tmux's send-keys names them
        ("C-c", "Enter")."""
        self.tmux("send-keys", *keys)

    def screen(self):
        """The lines the terminal shows, without trailing blanks."""
        return [line.rstrip() for line in self.tmux("capture-pane", "-p").splitlines()]

    def wait_for(self, found, limit=60):
        """Waits until `found(screen)` is true, and gives the screen; fails
        the test's run at `limit` seconds."""
        deadline = time.monotonic() + limit
        while True:
            lines = self.screen()
            if found(lines):
                return lines
            if time.monotonic() > deadline:
                raise AssertionError("the terminal never showed what was awaited: %r" % lines)
            time.sleep(0.05)

    def wait_until_ended(self, limit=300):
        return self.wait_for(lambda lines: "[ended]" in lines, limit)

    def close(self):
        subprocess.run(["tmux", "-L", self.server, "kill-server"], env=self.env, stderr=subprocess.DEVNULL)


def terminal_refusal():
    """Why no terminal can be had here, or None."""
    if not shutil.which("tmux"):
        return "tmux is not installed (scripts/install-build-deps installs it)"
    return None


def start_in_terminal(words, directory, status_folder, code_page=None, **launch):
    """Starts 'PROGRAM_NAME WORDS' as runline_command says, with `launch` its
    settings, in a Terminal of its own, and gives the terminal and the path
    of the status file. `code_page` is the console's output code page, which
    chcp sets in that console first."""
    command, env, status_path = runline_command(words, status_folder, **launch)
    if code_page:
        # cmd starts runline in the console chcp has set: wine-run's words,
        # then cmd's line.
        launcher, launched = command[:-1], command[-1]
        command = launcher + ["cmd", "/c", "chcp", str(code_page), ">nul", "&", windows_path(launched)]
    return Terminal(command, env, directory, os.path.join(status_folder, "terminal.log")), status_path


def hooked_calls():
    """The calls the fault hook wraps, HOOKED_CALLS in FaultHook.cpp."""
    with open(os.path.join(os.environ["RANDFILE_SOURCE_DIR"], "tests", "e2e", "FaultHook.cpp")) as source:
        listed = re.search(r"#define HOOKED_CALLS\(X\)(.*?)\n\n", source.read(), re.S).group(1)
    return set(re.findall(r"X\((\w+)\)", listed))


@functools.lru_cache(maxsize=None)
def check_named_by(address):
    """The tag of the write loop's check that a report's address leads to
    in randfile.exe ("close", "block-write"), or None."""
    found = reports.source_line(address, RANDFILE, os.environ["RANDFILE_ADDR2LINE"], windows=True)
    return reports.check_at(found, os.environ["RANDFILE_SOURCE_DIR"])


def write_zero_seed_reference(directory):
    return run_line("9 M reference.bin", directory, hook=ZERO_SEED)


ZeroSeedReference.write_reference = write_zero_seed_reference
