#!/usr/bin/env python3
"""Times the whole randfile tool, built with g++ and with clang++ and linked
statically, against its peers writing the same sizes to the same places,
small files included, and checks the speed and memory targets.

    bench/compare.py [--build-dir build/bench] [--clang-build-dir build/bench-clang]
                     [--runs 9] [--tmpfs /dev/shm]

Build first with:
    cmake --preset bench && cmake --build --preset bench
    cmake --preset bench-clang && cmake --build --preset bench-clang

Each scenario runs every command in turn, round after round, so that drift
in the machine's load falls on all of them alike. Each command's figure is
its median over the rounds, and the ratios compare medians of the same run.
"""
# SPDX-FileCopyrightText: 2026 the randfile authors
# SPDX-License-Identifier: MIT
import argparse
import json
import os
import platform
import re
import statistics
import subprocess
import sys
import time

GIB = 1 << 30
MIB = 1 << 20


def processor():
    """The processor's name, vendor, family and model, as the kernel gives them."""
    fields = {}
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                key, _, value = line.partition(":")
                fields.setdefault(key.strip(), value.strip())
    except OSError:
        pass
    name = fields.get("model name") or platform.processor() or "unknown"
    if "vendor_id" in fields:
        name += " (%s, family %s model %s)" % (fields["vendor_id"], fields.get("cpu family", "?"),
                                               fields.get("model", "?"))
    return name


def generator_against_floor(build_dir):
    """The generator benchmark's figures: for the block fill, the refill and
    the chain with the refill's stores and reloads alone, ns a word and the
    multiple of the refill chain's floor, measured in the same process."""
    bench = os.path.join(build_dir, "bench", "generator_bench")
    report = subprocess.run([bench, "--benchmark_filter=fast|populate|chain_with_stores|Core/share",
                             "--benchmark_format=json"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True, text=True).stdout
    figures = {entry["name"]: entry for entry in json.loads(report)["benchmarks"]}
    print("\n### The generator against its floor\n")
    print("| benchmark | ns a word, median | floor, ns a step, median | ÷ floor, median of pairs | "
          "÷ floor, best over best |")
    print("|---|---:|---:|---:|---:|")
    for name, entry in figures.items():
        if "x_floor" in entry:
            print("| %s | %.2f | %.2f | %.2f | %.2f |" % (name, entry["ns/word_median"], entry["floor_ns_median"],
                                                       entry["x_floor_median"], entry["x_floor"]))
    print("\nMaking the block buffer's pages present and giving them back: %.0f µs" %
          figures["BlockBuffer/populate"]["real_time"])
    # About four on a core of its own, about two on a core another thread
    # shares: the fill's ratios above follow it, the bare chain's time does not.
    print("Independent additions a cycle, median: %.2f" % figures["Core/share"]["adds_a_cycle_median"])
    return figures


def high_water_mark(pid):
    """The process's peak resident memory so far in KiB, or 0 once it is gone."""
    try:
        with open("/proc/%d/status" % pid) as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def loaded_libraries(program):
    """The shared libraries the dynamic loader maps for a program."""
    listing = subprocess.run([program], env=dict(os.environ, LD_TRACE_LOADED_OBJECTS="1"),
                             stdout=subprocess.PIPE, text=True).stdout
    return [line.split()[0] for line in listing.splitlines() if line.strip()]


def timed(command, output, watch_memory):
    """Runs a command with its standard output in `output`; gives its wall
    time in seconds and, when asked, its peak resident memory in KiB, read
    from the kernel while it runs (the rusage of a child counts the memory of
    the process it was forked from, before it became the command)."""
    with open(output or os.devnull, "wb") as stdout:
        start = time.perf_counter()
        process = subprocess.Popen(command, stdout=stdout, stderr=subprocess.PIPE)
        peak = 0
        if watch_memory:
            while process.poll() is None:
                peak = max(peak, high_water_mark(process.pid))
                time.sleep(0.002)
        error = process.stderr.read()
        process.wait()
        elapsed = time.perf_counter() - start
    process.stderr.close()
    if process.returncode != 0:
        sys.exit("%s failed: %s" % (" ".join(command), error.decode(errors="replace")))
    return elapsed, peak


def scenario(title, size, target, commands, runs):
    """commands: name -> (argument list, file its stdout goes to or None).
    Gives name -> (median seconds, peak KiB)."""
    times = {name: [] for name in commands}
    peaks = {name: 0 for name in commands}
    # A first round warms the caches and a last one is watched for memory,
    # which costs time of its own; neither is timed.
    for round_number in range(runs + 2):
        warming, watching = round_number == 0, round_number == runs + 1
        for name, (command, output) in commands.items():
            elapsed, peak = timed(command, output, watching)
            if watching:
                peaks[name] = peak
            elif not warming:
                times[name].append(elapsed)
            if target != os.devnull and os.path.exists(target):
                os.remove(target)
    results = {name: (statistics.median(values), peaks[name]) for name, values in times.items()}
    print("\n### %s (median of %d runs)\n" % (title, runs))
    if size:
        print("| command | median s | MB/s | randfile's time ÷ this one's | peak RSS KiB |")
        print("|---|---:|---:|---:|---:|")
    else:
        print("| command | median s | ms a run | randfile's time ÷ this one's |")
        print("|---|---:|---:|---:|")
    ours = results["randfile"][0]
    for name, (seconds, peak) in results.items():
        if size:
            print("| %s | %.3f | %.0f | %.2f | %d |" % (name, seconds, size / seconds / 1e6, ours / seconds, peak))
        else:
            print("| %s | %.3f | %.2f | %.2f |" % (name, seconds, seconds / SMALL_RUNS * 1e3, ours / seconds))
    return results


def commands_for(builds, size, target):
    count = str(size // MIB)
    return {
        "randfile": ([os.path.join(builds["g++"], "randfile"), count, "M", target], None),
        "randfile, clang++": ([os.path.join(builds["clang++"], "randfile"), count, "M", target], None),
        "randfile, static": ([os.path.join(builds["g++"], "static", "randfile"), count, "M", target], None),
        "randfile-literal": ([os.path.join(builds["g++"], "bench", "randfile-literal"), count, "M", target], None),
        "openssl rand": (["openssl", "rand", "-out", target, str(size)], None),
        # As many steps of the refill's chain as the run makes words.
        "the refill's bare chain": ([os.path.join(builds["g++"], "bench", "bare_chain"), str(size // 4)], None),
        "head -c /dev/urandom": (["head", "-c", str(size), "/dev/urandom"], target),
    }


SMALL_RUNS = 200


def is_zen5():
    with open("/proc/cpuinfo") as info:
        text = info.read()
    return "AuthenticAMD" in text and re.search(r"^cpu family\s*:\s*26$", text, re.M) is not None


def targets():
    """The targets table of bench/README.md, the one place its limits are
    written: (what is checked, at most) for each row. A limit may be given
    for Zen 5 apart, as "1.25 (1.10 on Zen 5)"."""
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "README.md")) as readme:
        text = readme.read()
    lines = text[text.index("## The targets"):].splitlines()
    start = next(number for number, line in enumerate(lines) if line.startswith("|"))
    end = next((number for number in range(start, len(lines)) if not lines[number].startswith("|")), len(lines))
    rows = [re.fullmatch(r"\| (.+?) \|\s*([0-9.]+)(?: \(([0-9.]+) on Zen 5\))? \|", line) for line in lines[start:end]]
    zen5 = is_zen5()
    return [(row.group(1).replace("`", ""), float(row.group(3) if zen5 and row.group(3) else row.group(2)))
            for row in rows if row]


def small_file_commands(builds, target):
    """Loops of SMALL_RUNS runs, each writing 1 KiB to the same file, in one
    shell as a user would write them: process start-up is most of the time."""
    def loop(command):
        script = 'i=0; while [ $i -lt %d ]; do %s; i=$((i+1)); done' % (SMALL_RUNS, command)
        return (["sh", "-c", script], None)
    return {
        "randfile": loop('"%s" 1 K "%s" >/dev/null' % (os.path.join(builds["g++"], "randfile"), target)),
        "randfile, clang++": loop('"%s" 1 K "%s" >/dev/null' % (os.path.join(builds["clang++"], "randfile"), target)),
        "randfile, static": loop('"%s" 1 K "%s" >/dev/null' % (os.path.join(builds["g++"], "static", "randfile"), target)),
        "head -c /dev/urandom": loop('head -c 1024 /dev/urandom >"%s"' % target),
        "openssl rand": loop('openssl rand -out "%s" 1024' % target),
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build-dir", default="build/bench")
    parser.add_argument("--clang-build-dir", default="build/bench-clang")
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--tmpfs", default="/dev/shm")
    arguments = parser.parse_args()

    builds = {"g++": arguments.build_dir, "clang++": arguments.clang_build_dir}
    print("Processor: %s; %s" % (processor(), platform.platform()))
    generator = generator_against_floor(builds["g++"])
    null = scenario("1 GiB to /dev/null", GIB, os.devnull,
                    commands_for(builds, GIB, os.devnull), arguments.runs)
    target = os.path.join(arguments.tmpfs, "randfile-bench.bin")
    tmpfs = scenario("256 MiB to a tmpfs file", 256 * MIB, target,
                     commands_for(builds, 256 * MIB, target), arguments.runs)
    small = scenario("%d runs of 1 KiB each to a tmpfs file" % SMALL_RUNS, 0, target,
                     small_file_commands(builds, target), arguments.runs)

    runtime = [name for name in loaded_libraries(os.path.join(builds["g++"], "randfile"))
               if name.startswith(("libstdc++", "libgcc_s"))]
    print("\nC++ runtime libraries loaded by randfile: %s" % (", ".join(runtime) or "none"))
    # Every run fills one whole block for its last part and makes the block
    # buffer's pages present, which head does neither of; a small run is held
    # to head's time plus those two, as generator_bench times them.
    block_fill = generator["FillBytes1MiB/fast"]["ns/word"] * 1e-9 * (MIB // 4)
    populate = generator["BlockBuffer/populate"]["real_time"] * 1e-6
    small_run, small_head = small["randfile"][0] / SMALL_RUNS, small["head -c /dev/urandom"][0] / SMALL_RUNS
    small_floor = small_head + block_fill + populate
    print("\nA 1 KiB run: %.3f ms; head -c 1024: %.3f ms, one block fill %.3f ms, the buffer's pages %.3f ms" %
          (small_run * 1e3, small_head * 1e3, block_fill * 1e3, populate * 1e3))
    # In the order of the targets table in bench/README.md, which holds the
    # limits; the table's own words name each check.
    values = [
        generator["FillBytes1MiB/fast"]["x_floor"],
        null["randfile"][0] / null["the refill's bare chain"][0],
        null["randfile"][0] / null["openssl rand"][0],
        tmpfs["randfile"][0] / tmpfs["openssl rand"][0],
        null["randfile"][0] / null["randfile-literal"][0],
        null["randfile, clang++"][0] / null["randfile"][0],
        null["randfile, static"][0] / null["randfile"][0],
        small_run / small_floor,
        null["randfile"][1] / 1024,
        len(runtime),
    ]
    limits = targets()
    if len(limits) != len(values):
        sys.exit("bench/README.md's targets table has %d rows; compare.py measures %d" % (len(limits), len(values)))
    print("\n### Targets\n")
    failed = False
    for (name, limit), value in zip(limits, values):
        verdict = "holds" if value <= limit else "MISSED"
        failed |= value > limit
        print("- %s: %.3f (at most %s): %s" % (name, value, limit, verdict))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
