"""Black-box runs of the real randfile executable on Linux, with the
environment helpers.py describes."""
# SPDX-FileCopyrightText: 2026 the randfile authors
# SPDX-License-Identifier: MIT
import collections
import concurrent.futures
import errno
import os
import resource
import shutil
import signal
import subprocess
import tempfile
import unittest

from helpers import (ADDR2LINE, EMULATED, FILTERED_RANDOM, INTERPOSER, RANDFILE, SANITIZED, STATIC_RANDFILE,
                     Workspace, ZeroSeedReference, check_named_by, command, line_tagged, output_close,
                     place_refusal, run, run_with_faults, seeded_env, source_line_of)
from reports import report_of
from shared_cases import MIB, ZERO_SEED_STREAM, SharedCases, read, totals


class Shared(SharedCases, unittest.TestCase):
    """The cases every build shares, run on the Linux executable."""
    FULL_DEVICE = "/dev/full"
    MISSING = os.path.join("no", "such", "dir", "out.bin")
    MODULE = "randfile"
    READER_GONE = ("I/O error 232.",)

    def run_tool(self, words, known_seed=False, no_stdout=False, **kwargs):
        if no_stdout:
            kwargs.update(stdout=None, preexec_fn=lambda: os.close(1))
        return run(words, env=seeded_env() if known_seed else None, cwd=self.directory, **kwargs)

    def check_stream(self, data):
        self.assertTrue(data == ZeroSeedReference.stream()[:len(data)])


class BadCommandLines(Workspace):
    """What only an argument vector can carry: empty arguments, blanks and
    tabs inside one, a directory or a long path."""
    CASES = [
        ["", "5", "K"], ["12 ", "B", "{path}"], ["\t12", "B", "{path}"],
        ["5", "K", "{long}"], ["5", "K", "{directory}"],
    ]

    def arguments(self, case):
        names = {"path": self.path(), "long": self.path("x" * 300), "directory": self.directory}
        return [argument.format(**names) for argument in case]

    def test_every_bad_command_line_ends_silently_with_status_2(self):
        for case in self.CASES:
            with self.subTest(case=case):
                result = run(self.arguments(case))
                self.assertEqual((result.returncode, result.stdout, result.stderr), (2, b"", b""))
                self.assertEqual(os.listdir(self.directory), [])

    def test_the_path_limit_is_259_bytes(self):
        # "é" is two bytes in UTF-8: the limit counts them, as the kernel's
        # own limits do, not the characters.
        room = 259 - len(self.directory.encode()) - 1
        for name, status in (("y" * room, 0), ("é" * (room // 2) + "y" * (room % 2), 0),
                             ("é" * (room // 2) + "y" * (room % 2 + 1), 2)):
            path = self.path(name)
            with self.subTest(bytes=len(path.encode()), characters=len(path)):
                self.assertEqual(run(["1", "B", path]).returncode, status)
                self.assertEqual(os.listdir(self.directory), [name] if status == 0 else [])
                if status == 0:
                    os.remove(path)


class SizesAndTotals(Workspace):
    def test_the_stream_starts_with_the_known_words_after_a_zero_seed(self):
        self.assertEqual(ZeroSeedReference.stream()[:32], ZERO_SEED_STREAM)

    def test_a_longer_existing_file_is_truncated(self):
        with open(self.path(), "wb") as file:
            file.write(b"z" * (3 * MIB))
        self.assertEqual(run(["1000", "B", self.path()]).returncode, 0)
        self.assertEqual(os.path.getsize(self.path()), 1000)

    def test_interrupted_and_short_calls_are_completed(self):
        # The seed's bytes are never 0, so a piece taken for the whole seed
        # leaves zeros in the record that the whole one would not.
        result = run(["3000000", "B", self.path("whole")], env=seeded_env("pattern"))
        self.assertEqual(result.returncode, 0)
        whole = read(self.path("whole"))
        self.assertFalse(whole == ZeroSeedReference.stream()[:3000000])
        result = run(["3000000", "B", self.path()], env=seeded_env("pattern-choppy", write="choppy"))
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout, totals(MIB, 2 * MIB, 3000000))
        self.assertTrue(read(self.path()) == whole)

    @unittest.skipIf(EMULATED, "4 GiB of stream takes minutes under emulation; a real file past 2 GiB is written below")
    def test_requests_beyond_two_gigabytes_are_carried_in_full(self):
        result = run(["4097", "M", "/dev/null"])
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout.split(b"\r")[-2:], [b"4296015872", b""])
        self.assertEqual(result.stdout.count(b"\r"), 4098)

    def test_a_file_past_two_gigabytes(self):
        # On a tmpfs the offsets are real and the data costs no disk: a
        # 32-bit build must open, grow and examine the file like any other.
        shared = "/dev/shm"
        refusal = place_refusal(shared, 3 << 30)
        if refusal:
            self.skipTest(refusal)
        path = tempfile.mktemp(prefix="randfile-e2e-", dir=shared)
        self.addCleanup(lambda: os.path.exists(path) and os.remove(path))
        result = run(["2100", "M", path], timeout=600)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(result.stdout.split(b"\r")[-3:], [b"2202009600", b"2202009600", b""])
        self.assertEqual(os.path.getsize(path), 2100 * MIB)


class Seeding(Workspace):
    def unusable_urandom(self):
        """Stand-ins for /dev/urandom that must never seed a run: none at all,
        a plain file and a character device that give every run the same
        seed, and a character device that gives nothing."""
        plain = self.path("plain")
        with open(plain, "wb") as file:
            file.write(bytes(4096))
        return [self.path("no-such-device"), plain, "/dev/zero", "/dev/null"]

    def assert_silent_end(self, env, launcher=()):
        with open(self.path("existing"), "wb") as file:
            file.write(b"keep me")
        for name in ("new", "existing"):
            args, tool_env = command(["5", "K", self.path(name)], env)
            result = subprocess.run(list(launcher) + args, env=tool_env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    timeout=30)
            self.assertEqual((result.returncode, result.stdout, result.stderr), (2, b"", b""))
        self.assertEqual(sorted(name for name in os.listdir(self.directory) if name != "plain"), ["existing"])
        self.assertEqual(read(self.path("existing")), b"keep me")

    def test_a_failing_random_source_ends_silently_before_any_file_exists(self):
        cases = [("failing", None), ("interrupted", None)]
        cases += [("missing", urandom) for urandom in self.unusable_urandom()]
        for mode, urandom in cases:
            with self.subTest(mode=mode, urandom=urandom):
                self.assert_silent_end(seeded_env(mode, urandom=urandom))

    @unittest.skipIf(EMULATED, "a seccomp filter acts on the machine's own calls, not on the emulated program's")
    def test_a_filtered_getrandom_is_replaced_by_urandom(self):
        for error in (errno.ENOSYS, errno.EPERM):
            with self.subTest(error=errno.errorcode[error]):
                streams = []
                for name in ("one.bin", "two.bin"):
                    result = run([str(error), RANDFILE, "3000000", "B", self.path(name)], program=FILTERED_RANDOM)
                    self.assertEqual((result.returncode, result.stdout, result.stderr),
                                     (0, totals(MIB, 2 * MIB, 3000000), b""))
                    streams.append(read(self.path(name)))
                self.assertEqual([len(stream) for stream in streams], [3000000, 3000000])
                self.assertNotEqual(streams[0], streams[1])

    def test_the_kernels_random_device_seeds_a_run_without_getrandom(self):
        # Through the preload library, so that an emulated build is seeded
        # from the device too, with the emulator between it and the kernel.
        streams = []
        for name in ("one.bin", "two.bin"):
            result = run(["5", "K", self.path(name)], env=seeded_env("missing"))
            self.assertEqual((result.returncode, result.stdout, result.stderr), (0, totals(5120), b""))
            streams.append(read(self.path(name)))
        self.assertNotEqual(streams[0], streams[1])

    @unittest.skipIf(EMULATED, "a seccomp filter acts on the machine's own calls, not on the emulated program's")
    def test_a_filtered_getrandom_without_urandom_ends_silently(self):
        for urandom in self.unusable_urandom():
            with self.subTest(urandom=urandom):
                env = dict(os.environ, LD_PRELOAD=INTERPOSER, RANDFILE_TEST_URANDOM=urandom)
                self.assert_silent_end(env, launcher=[FILTERED_RANDOM, str(errno.ENOSYS)])

    @unittest.skipIf(EMULATED, "a seccomp filter acts on the machine's own calls, not on the emulated program's")
    def test_another_device_mounted_at_urandom_is_no_random_source(self):
        # As a /dev made by hand can hold it: the path is right, the device
        # is not the kernel's random one. A FIFO would block the open for
        # as long as no writer came.
        fifo = os.path.join(tempfile.mkdtemp(dir=self.directory), "fifo")
        os.mkfifo(fifo)
        for device in ("/dev/zero", "/dev/null", fifo):
            with self.subTest(device=device):
                script = 'mount --bind "$1" /dev/urandom || exit 99; shift; exec "$@"'
                tool, _ = command([str(errno.ENOSYS), RANDFILE, "5", "K", self.path()], program=FILTERED_RANDOM)
                result = self.in_private_mounts("a device bound over /dev/urandom", script, [device] + tool,
                                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
                self.assertEqual((result.returncode, result.stdout, result.stderr), (2, b"", b""))
                self.assertFalse(os.path.exists(self.path()))


class FailureReports(Workspace):
    def test_no_standard_streams_at_all(self):
        def close_all():
            for descriptor in (0, 1, 2):
                os.close(descriptor)
        result = run(["5000", "B", self.path()], stdout=None, stderr=None, env=seeded_env(),
                     preexec_fn=close_all)
        self.assertEqual(result.returncode, 1)
        self.assertTrue(read(self.path()) == ZeroSeedReference.stream()[:5000])

    def test_a_lost_report_still_ends_with_status_1(self):
        result = run(["5", "K", "/dev/full"], stderr=None, preexec_fn=lambda: os.close(2))
        self.assertEqual((result.returncode, result.stdout), (1, b""))

    def test_a_pipe_gets_every_total(self):
        process = self.start(["20", "M", self.path()], stdout=subprocess.PIPE)
        output, _ = process.communicate(timeout=300)
        self.assertEqual(process.returncode, 0)
        self.assertEqual(output, totals(*(n * MIB for n in range(1, 21)), 20 * MIB))

    def test_sigpipe_is_never_the_end(self):
        process = self.start(["5", "M", self.path()], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             restore_signals=True)
        process.stdout.close()
        _, error = process.communicate(timeout=300)
        self.assertNotEqual(process.returncode, -signal.SIGPIPE)
        self.assertEqual(process.returncode, 1)
        self.assertIn(b"I/O error 232.", error)

    def run_on_small_disk(self, size, arguments, output_name):
        """Runs the tool in a private mount namespace with a tmpfs of `size`
        at the workspace; stdout and stderr both go to one file there, so their
        order is kept. Returns the status, that file's bytes and the output."""
        mount = self.path("disk")
        os.mkdir(mount)
        log = self.path("log")
        script = ('mount -t tmpfs -o size="$1" tmpfs "$2" || exit 99; shift 2; '
                  '"$@" >"$LOG" 2>&1; status=$?; cp "$OUT" "$COPY"; exit $status')
        tool, env = command(arguments + [os.path.join(mount, output_name)], seeded_env())
        env.update(LOG=log, OUT=os.path.join(mount, output_name), COPY=self.path("copy"))
        result = self.in_private_mounts("a small private tmpfs", script, [size, mount] + tool, env=env)
        return result.returncode, read(log), read(self.path("copy"))

    def test_a_disk_that_fills_in_the_middle_of_a_block(self):
        status, log, output = self.run_on_small_disk("2600k", ["5", "M"], "out.bin")
        self.assertEqual(status, 1)
        progress, report = log.split(b"Exception", 1)
        self.assertEqual(progress, totals(MIB, 2 * MIB))
        self.assertEqual(report_of(b"Exception" + report)[1], "I/O error 112.")
        self.assertGreater(len(output), 2 * MIB)
        self.assertLess(len(output), 3 * MIB)
        self.assertTrue(output == ZeroSeedReference.stream()[:len(output)])

    def test_the_report_follows_every_total_printed_before_it(self):
        status, log, output = self.run_on_small_disk("8m", ["20", "M"], "out.bin")
        self.assertEqual(status, 1)
        progress, report = log.split(b"Exception", 1)
        whole_blocks = len(output) // MIB
        self.assertEqual(progress, totals(*(n * MIB for n in range(1, whole_blocks + 1))))
        self.assertTrue(progress.endswith(b"\r"))
        self.assertIn(b"I/O error 112.", report)


def as_unprivileged_user():
    """preexec_fn that drops root to nobody; None when already unprivileged."""
    if os.geteuid() != 0:
        return None

    def drop():
        os.setgroups([])
        os.setgid(65534)
        os.setuid(65534)
    return drop


def with_limit(which, value):
    def limit():
        resource.setrlimit(which, (value, value))
    return limit


class Pipelines(Workspace):
    def test_a_pipe_whose_reader_quits_early(self):
        process = self.start(["100", "M", "/dev/stdout"], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, env=seeded_env())
        head = process.stdout.read(1000)
        process.stdout.close()
        _, error = process.communicate(timeout=30)
        self.assertEqual(head, ZeroSeedReference.stream()[:1000])
        self.assertEqual(process.returncode, 1)
        self.assertEqual(report_of(error)[1], "I/O error 232.")

    def test_a_fifo_waits_for_its_reader_and_gets_the_stream(self):
        fifo = self.path("fifo")
        os.mkfifo(fifo)
        process = self.start(["3000000", "B", fifo], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, env=seeded_env())
        with self.assertRaises(subprocess.TimeoutExpired):
            process.wait(timeout=0.5)
        with self.open_fifo(fifo, process) as reader:
            data = reader.read()
        output, error = process.communicate(timeout=30)
        self.assertEqual((process.returncode, output, error), (0, totals(MIB, 2 * MIB, 3000000), b""))
        self.assertTrue(data == ZeroSeedReference.stream()[:3000000])

    def test_a_file_that_may_be_written_but_not_read(self):
        path = self.path("write-only.bin")
        with open(path, "wb") as file:
            file.write(b"old contents")
        os.chmod(path, 0o200)
        program, env = RANDFILE, seeded_env()
        if os.geteuid() == 0:
            os.chmod(self.directory, 0o755)
            os.chown(path, 65534, 65534)
            # The build folder may lie where nobody cannot reach it, so the
            # unprivileged run takes copies of the program and the preload
            # library from the workspace.
            program = shutil.copy(RANDFILE, self.path("randfile"))
            env["LD_PRELOAD"] = shutil.copy(INTERPOSER, self.path("interposer.so"))
        result = run(["5000", "B", path], env=env, program=program, preexec_fn=as_unprivileged_user())
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, totals(5000), b""))
        os.chmod(path, 0o600)
        self.assertTrue(read(path) == ZeroSeedReference.stream()[:5000])

    def test_standard_output_as_the_path_gets_the_data_alone(self):
        result = run(["3000000", "B", "/dev/stdout"], env=seeded_env())
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertTrue(result.stdout == ZeroSeedReference.stream()[:3000000])

    def test_standard_output_sent_to_the_output_file_gets_no_totals(self):
        with open(self.path(), "wb") as output:
            result = run(["3", "M", self.path()], stdout=output, env=seeded_env())
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertTrue(read(self.path()) == ZeroSeedReference.stream()[:3 * MIB])

    def test_a_file_on_another_file_system_with_the_outputs_inode_number_gets_the_text(self):
        # Two fresh tmpfs mounts give their first files one inode number:
        # only the device tells the stream from the output file.
        script = ('mount -t tmpfs -o size=4m tmpfs "$1" && mount -t tmpfs -o size=4m tmpfs "$2" || exit 99; '
                  'text="$1/text"; [ "$3" = shared ] && text="$2/out.bin"; out="$2/out.bin"; '
                  'stream=$3; shift 3; '
                  'if [ "$stream" = stderr ]; then "$@" "$out" 2>"$text"; else "$@" "$out" >"$text"; fi; '
                  'status=$?; stat -c %i "$text" "$out" >"$COPY.inodes"; cp "$text" "$COPY.text"; '
                  'cp "$out" "$COPY.out"; exit $status')
        cases = [("stdout", ["2", "M"], 0, totals(MIB, 2 * MIB, 2 * MIB)),
                 ("stderr", ["10", "M"], 1, None),
                 ("shared", ["2", "M"], 0, ZeroSeedReference.stream()[:2 * MIB])]
        for stream, words, status, text in cases:
            with self.subTest(stream=stream):
                mounts = tempfile.mkdtemp(dir=self.directory)
                x, y = os.path.join(mounts, "x"), os.path.join(mounts, "y")
                os.mkdir(x)
                os.mkdir(y)
                tool, env = command(words, seeded_env())
                env["COPY"] = self.path(stream)
                result = self.in_private_mounts("two small tmpfs mounts", script, [x, y, stream] + tool, env=env,
                                                stdout=subprocess.DEVNULL if stream == "stderr" else None)
                inodes = read(self.path(stream + ".inodes")).split()
                self.assertEqual(inodes[0], inodes[1], "the case needs one inode number")
                self.assertEqual(result.returncode, status)
                if stream == "stderr":
                    self.assertEqual(report_of(read(self.path(stream + ".text")))[1], "I/O error 112.")
                else:
                    self.assertTrue(read(self.path(stream + ".text")) == text)
                output = read(self.path(stream + ".out"))
                self.assertTrue(output == ZeroSeedReference.stream()[:len(output)])

    def test_standard_error_that_is_the_output_file_gets_no_report(self):
        # Both streams are the output file, and a file-size limit makes the
        # second block fail half-way: nothing but the stream may be in it.
        with open(self.path(), "wb") as output:
            result = run(["3", "M", self.path()], stdout=output, stderr=output, env=seeded_env(),
                         preexec_fn=with_limit(resource.RLIMIT_FSIZE, 1536 * 1024))
        self.assertEqual(result.returncode, 1)
        self.assertTrue(read(self.path()) == ZeroSeedReference.stream()[:1536 * 1024])


class Limits(Workspace):
    def test_a_file_size_limit_is_a_reported_failure(self):
        with open(self.path("totals"), "wb") as progress:
            result = run(["3", "M", self.path()], stdout=progress, env=seeded_env(),
                         preexec_fn=with_limit(resource.RLIMIT_FSIZE, 1536 * 1024))
        self.assertEqual(result.returncode, 1)
        self.assertEqual(report_of(result.stderr)[1], "I/O error 223.")
        self.assertEqual(read(self.path("totals")), totals(MIB))
        self.assertTrue(read(self.path()) == ZeroSeedReference.stream()[:1536 * 1024])

    @unittest.skipIf(SANITIZED, "a sanitized build's runtime needs descriptors of its own at start")
    def test_no_descriptor_to_spare_leaves_an_existing_file_alone(self):
        with open(self.path(), "wb") as file:
            file.write(b"keep me")

        def closed_streams_and_three_descriptors():
            resource.setrlimit(resource.RLIMIT_NOFILE, (3, 3))
            for descriptor in (0, 1, 2):
                os.close(descriptor)
        result = run(["5", "K", self.path()], stdout=None, stderr=None, env=seeded_env(),
                     preexec_fn=closed_streams_and_three_descriptors)
        self.assertEqual(result.returncode, 2)
        self.assertEqual(read(self.path()), b"keep me")

    @unittest.skipIf(SANITIZED, "a sanitized build reserves far more address space")
    @unittest.skipIf(EMULATED, "the emulator needs far more address space than the program")
    def test_a_small_address_space_is_enough(self):
        result = run(["3", "M", self.path()], env=seeded_env(),
                     preexec_fn=with_limit(resource.RLIMIT_AS, 6656 * 1024))
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(result.stdout, totals(MIB, 2 * MIB, 3 * MIB, 3 * MIB))
        self.assertTrue(read(self.path()) == ZeroSeedReference.stream()[:3 * MIB])

    @unittest.skipIf(SANITIZED, "a sanitized build's runtime needs far more stack")
    @unittest.skipIf(EMULATED, "the stack limit would be the emulator's")
    def test_a_run_with_little_stack_left_still_reports(self):
        # With a 16 KiB stack the arguments, the environment and the loader
        # leave the tool little room, and a random part of it, since the
        # stack's start is randomized. A run may die in the loader before
        # the file exists; one that created the file must end with its
        # report. The environment's size moves the room left through the
        # range where a buffer on the stack would overrun it.
        def small_stack_and_no_room_for_data():
            resource.setrlimit(resource.RLIMIT_STACK, (16384, 16384))
            resource.setrlimit(resource.RLIMIT_FSIZE, (0, 0))
        started = 0
        for padding in (0, 1000, 2000, 3000):
            for attempt in range(75):
                result = run(["3", "K", self.path()], env={"PADDING": "x" * padding},
                             preexec_fn=small_stack_and_no_room_for_data)
                if not os.path.exists(self.path()):
                    continue
                started += 1
                os.remove(self.path())
                with self.subTest(padding=padding, attempt=attempt):
                    self.assertEqual(result.returncode, 1)
                    self.assertEqual(report_of(result.stderr)[1], "I/O error 223.")
        self.assertGreater(started, 150, "too few runs got as far as the file to show anything")

    @unittest.skipIf(SANITIZED, "a sanitized build's runtime needs far more stack")
    @unittest.skipIf(EMULATED, "the stack limit would be the emulator's")
    @unittest.skipUnless(shutil.which("strace"), "strace, which tells the loader's deaths apart, is not installed")
    def test_no_run_runs_out_of_stack_once_the_file_is_touched(self):
        # Each stack limit is swept with environments that leave from a few
        # KiB of it to nothing, with the stack's start fixed and randomized.
        # A run may die for want of stack, but never once it has created or
        # truncated the file. The trace tells a run that died in the loader
        # from one that reached the tool's first call.
        programs = [RANDFILE] + ([STATIC_RANDFILE] if STATIC_RANDFILE else [])

        def shown(program):
            return os.path.relpath(program, os.path.dirname(RANDFILE))

        def is_report(error):
            try:
                return bool(report_of(error))
            except AssertionError:
                return False
        old = b"old!" * 1024
        sweeps = [(fixed, limit, size) for fixed, step, reach in ((True, 64, 6144), (False, 128, 14336))
                  for limit in (32768, 65536, 131072) for size in range(limit - reach, limit - 256, step)]

        def one_run(number, program, fixed, limit, size):
            path = self.path("out-%d.bin" % number)
            trace = self.path("trace-%d" % number)
            with open(path, "wb") as file:
                file.write(old)
            layout = ["setarch", "-R"] if fixed else []
            result = subprocess.run(["strace", "-qq", "-e", "trace=rt_sigaction", "-e", "signal=none", "-o", trace,
                                     "env", "-i", "X=" + "x" * size] + layout +
                                    ["prlimit", "--stack=%d" % limit, program, "1", "M", path],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=60)
            reached_tool = b"rt_sigaction(SIGPIPE" in read(trace)
            data = read(path)
            os.remove(path)
            os.remove(trace)
            if result.returncode == 0 and len(data) == MIB:
                return "whole"
            if result.returncode == 1 and is_report(result.stderr):
                return "reported"
            if result.returncode != 0 and data == old:
                return "died in the tool" if reached_tool else "died before the tool"
            return "broken: %s, %s, limit %d, environment %d: status %d, a file of %d bytes" % (
                shown(program), "fixed" if fixed else "randomized", limit, size, result.returncode, len(data))

        jobs = [(number, program) + sweep for number, (program, sweep) in
                enumerate((program, sweep) for program in programs for sweep in sweeps)]
        with concurrent.futures.ThreadPoolExecutor(min(8, len(os.sched_getaffinity(0)))) as pool:
            outcomes = list(pool.map(lambda job: (job[1], one_run(*job)), jobs))
        counts = collections.Counter(outcomes)
        print("\nstack sweep: " + ", ".join("%s %s: %d" % (shown(program), outcome, count)
                                            for (program, outcome), count in sorted(counts.items())
                                            if not outcome.startswith("broken")))
        self.assertEqual([outcome for _, outcome in outcomes if outcome.startswith("broken")], [])
        for program in programs:
            # The sweep crossed the point where the tool itself runs out.
            self.assertGreater(counts[program, "whole"], 0, program)
            self.assertGreater(counts[program, "died in the tool"], 0, program)

    def test_a_random_source_interrupted_forever_is_a_failing_one(self):
        result = run(["5", "K", self.path()], env=seeded_env("interrupted"), timeout=30)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (2, b"", b""))
        self.assertEqual(os.listdir(self.directory), [])


class ModuleName(Workspace):
    def test_a_program_file_whose_name_ends_in_the_kernels_mark_keeps_all_of_it(self):
        program = self.path("randfile (deleted)")
        shutil.copy(RANDFILE, program)
        result = run(["5", "K", "/dev/full"], program=program)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(report_of(result.stderr, "randfile (deleted)")[1], "I/O error 112.")

    def test_a_program_file_deleted_while_it_runs_keeps_its_name(self):
        program = self.path("randfile")
        shutil.copy(RANDFILE, program)
        fifo = self.path("fifo")
        os.mkfifo(fifo)
        process = self.start(["5", "M", fifo], program=program, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        with self.open_fifo(fifo, process) as reader:
            os.remove(program)
            reader.read(10)
        _, error = process.communicate(timeout=30)
        self.assertEqual(process.returncode, 1)
        self.assertEqual(report_of(error)[1], "I/O error 232.")

    @unittest.skipIf(SANITIZED, "a sanitized build's runtime reads /proc at start")
    @unittest.skipIf(EMULATED, "qemu-user needs /proc for itself, and gives the program a /proc/self/exe of its own")
    def test_without_proc_the_name_is_the_one_the_program_was_started_by(self):
        script = 'mount -t tmpfs none /proc || exit 99; exec -a some-other-name "$1" 3 K /dev/full'
        result = self.in_private_mounts("a hidden /proc", script, [RANDFILE], shell="bash",
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual(report_of(result.stderr)[1], "I/O error 112.")

    # Names a program file can be given, and how the report shows them: each
    # control character and each byte of no UTF-8 character as "?".
    HOSTILE_NAMES = [
        (b"rand\x1b]0;title\x07file", b"rand?]0;title?file"),
        (b"x\r\nException EInOutError in module x at 00000000.\r\nFile access denied.\r\n",
         b"x??Exception EInOutError in module x at 00000000.??File access denied.??"),
        (b"csi\x9b2J", b"csi?2J"),
        (b"c1\xc2\x9b2J", b"c1?2J"),
        (b"randfil\xc3\xa9-\xe6\x97\xa5\xe6\x9c\xac", b"randfil\xc3\xa9-\xe6\x97\xa5\xe6\x9c\xac"),
    ]

    def assert_report_names(self, result, shown):
        lines = result.stderr.split(b"\r\n")
        self.assertEqual(len(lines), 4, result.stderr)
        self.assertFalse(any(byte < 32 or byte == 127 for byte in lines[0]), lines[0])
        self.assertEqual(report_of(result.stderr, shown)[1], "I/O error 112.")

    def test_a_program_file_named_with_control_characters_gives_a_report_of_two_lines(self):
        for name, shown in self.HOSTILE_NAMES:
            with self.subTest(name=name):
                program = os.path.join(os.fsencode(self.directory), name)
                shutil.copy(RANDFILE, program)
                result = run(["3", "K", "/dev/full"], program=program)
                self.assertEqual(result.returncode, 1)
                self.assert_report_names(result, shown)

    @unittest.skipIf(SANITIZED, "a sanitized build's runtime reads /proc at start")
    @unittest.skipIf(EMULATED, "qemu-user needs /proc for itself, and gives the program a /proc/self/exe of its own")
    def test_without_proc_a_symbolic_links_name_is_shown_by_the_same_rule(self):
        for name, shown in self.HOSTILE_NAMES:
            with self.subTest(name=name):
                link = os.path.join(os.fsencode(self.directory), name)
                os.symlink(RANDFILE, link)
                script = 'mount -t tmpfs none /proc || exit 99; exec "$1" 3 K /dev/full'
                result = self.in_private_mounts("a hidden /proc", script, [link], stdout=subprocess.PIPE,
                                                stderr=subprocess.PIPE)
                self.assertEqual(result.returncode, 1)
                self.assert_report_names(result, shown)


class LateStorageFailures(Workspace):
    def test_a_device_that_fails_at_writeback(self):
        """A loop device over a file on a tmpfs smaller than the device takes
        every write into the page cache, and fails only when the data goes
        down to the file."""
        mount = self.path("disk")
        os.mkdir(mount)
        script = ('mount -t tmpfs -o size=24M tmpfs "$1" || exit 99; truncate -s 64M "$1/backing" || exit 99; '
                  'device=$(losetup -f --show "$1/backing") || exit 99; shift; '
                  '"$@" "$device" >/dev/null 2>"$ERR"; status=$?; losetup -d "$device"; exit $status')
        tool, _ = command(["40", "M"])
        env = dict(os.environ, ERR=self.path("err"))
        result = self.in_private_mounts("a loop device over a tmpfs", script, [mount] + tool, tools=["losetup"],
                                        env=env)
        self.assertEqual(result.returncode, 1)
        address, message = report_of(read(self.path("err")))
        self.assertRegex(message, r"^I/O error (112|1117)\.$")
        if shutil.which(ADDR2LINE):
            self.assertEqual(source_line_of(address), line_tagged("sync"))


class ReportAddresses(Workspace):
    """Each check has an address of its own that leads to its source line."""

    def test_each_failing_check_names_its_own_line(self):
        if shutil.which(ADDR2LINE) is None:
            self.skipTest("addr2line is not installed")
        with open("/dev/full", "wb") as full:
            runs = {
                "block-write": run(["3", "M", "/dev/full"]),
                "last-write": run(["3", "K", "/dev/full"]),
                "last-total": run(["3", "K", self.path()], stdout=full),
                "block-total": run(["3", "M", self.path()], stdout=full),
            }
        reader, writer = os.pipe()
        os.close(reader)
        runs["final-flush"] = run(["3", "K", self.path()], stdout=writer)
        os.close(writer)
        addresses = set()
        for tag, result in runs.items():
            with self.subTest(tag=tag):
                address, _ = report_of(result.stderr)
                addresses.add(address)
                self.assertEqual(source_line_of(address), line_tagged(tag))
        self.assertEqual(len(addresses), len(runs))


@unittest.skipIf(EMULATED, "strace would trace the emulator's calls, not the program's")
@unittest.skipIf(shutil.which("strace") is None, "strace is not installed")
class NamedFaults(Workspace):
    """Faults named one by one, each a call of run_with_faults; the fault
    suite tries every call and error, these say what one of them must
    give."""

    def test_a_failed_flush_is_reported_at_the_sync_check(self):
        result = run_with_faults(["3", "M", "out.bin"], self.directory, "fdatasync:error=EIO")
        address, message = report_of(result.stderr)
        self.assertEqual((result.returncode, message, check_named_by(address)), (1, "I/O error 1117.", "sync"))
        self.assertTrue(read(self.path()) == ZeroSeedReference.stream()[:3 * MIB])

    def test_a_failed_close_of_the_output_file_is_reported_at_the_close_check(self):
        # On NFS and under a quota, close is where a write-back error shows.
        trace = self.path("trace")
        self.assertEqual(run_with_faults(["3", "M", "out.bin"], self.directory, trace_file=trace).returncode, 0)
        with open(trace) as lines:
            number = output_close(lines.read().splitlines())
        self.assertIsNotNone(number)
        for error, message in (("EIO", "I/O error 1117."), ("ENOSPC", "I/O error 112."),
                               ("EDQUOT", "I/O error 1295.")):
            with self.subTest(error=error):
                result = run_with_faults(["3", "M", "out.bin"], self.directory,
                                         "close:error=%s:when=%d" % (error, number))
                address, reported = report_of(result.stderr)
                self.assertEqual((result.returncode, reported, check_named_by(address)), (1, message, "close"))
                self.assertTrue(read(self.path()) == ZeroSeedReference.stream()[:3 * MIB])

    def test_a_second_write_refused_leaves_the_first_block(self):
        # The dynamic loader writes nothing, so the second write is the
        # second block's.
        result = run_with_faults(["3", "M", "out.bin"], self.directory, "write:error=ENOSPC:when=2")
        address, message = report_of(result.stderr)
        self.assertEqual((result.returncode, message, check_named_by(address)), (1, "I/O error 112.", "block-write"))
        self.assertTrue(read(self.path()) == ZeroSeedReference.stream()[:MIB])


if __name__ == "__main__":
    unittest.main()
