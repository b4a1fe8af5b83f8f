"""Every randfile command line that README.md and the manual page show, run,
and held to the outcome written beside it.

An example is a line that starts with `randfile`, in a ```sh block of the
README or between .EX and .EE in the manual page. A comment follows it that
says what it does, in clauses separated by a comma and a space:

    randfile 5 M out.bin      # status 0, 5,242,880 bytes

  `status N`          the tool's exit status; every other command of a
                      pipeline must end with 0. Every example states one.
  `N bytes`, `1 byte` the size of the file the line names as the tool's path.
  `prints "TEXT"`     all of standard output, with \\r and \\n as in C, and
                      nothing on standard error unless a report is stated.
  `last total N`      the last total the tool printed.
  `report "MESSAGE"`  the failure report's message line.
  `nothing printed`   nothing on standard output or standard error.
  `no file`           nothing at the path the line names, and nothing
                      created in the folder the line runs in.

A clause of any other form fails the test, so that an outcome can never be
written in a way that nothing checks. Each line runs with sh in a folder of
its own, with the tool first on PATH; a path under /mnt/scratch is a small
tmpfs in a private mount namespace, which needs root.
"""
# SPDX-FileCopyrightText: 2026 the randfile authors
# SPDX-License-Identifier: MIT
import os
import re
import shlex
import subprocess
import tempfile
import unittest

import contract
from helpers import RANDFILE, SOURCE_DIR
from reports import report_of
from shared_cases import privileged_refusal

SCRATCH_DISK = "/mnt/scratch"
EXAMPLE = re.compile(r"^(randfile\s.*?)\s+#\s+(.+)$")


def readme_examples(text):
    block = False
    for line in text.splitlines():
        if line.startswith("```"):
            block = line.strip() == "```sh"
            continue
        if block and line.startswith("randfile"):
            yield line


def manual_examples(text):
    block = False
    for line in text.splitlines():
        if line in (".EX", ".EE"):
            block = line == ".EX"
            continue
        if block and line.startswith("randfile"):
            # The few escapes an example needs, as roff prints them.
            for escape, character in (("\\(aq", "'"), ("\\(dq", '"'), ("\\-", "-"), ("\\e", "\\")):
                line = line.replace(escape, character)
            yield line


def documented_examples():
    """(document, example line) for every example in the two documents."""
    with open(os.path.join(SOURCE_DIR, "README.md")) as readme:
        examples = [("README.md", line) for line in readme_examples(readme.read())]
    with open(os.path.join(SOURCE_DIR, "man", "randfile.1.in")) as manual:
        examples += [("randfile.1", line) for line in manual_examples(manual.read())]
    return examples


def unescaped(text):
    return text.replace("\\r", "\r").replace("\\n", "\n").encode()


def tool_path(command):
    """The path the line hands the tool, or None when it names none."""
    words = shlex.split(command.split("|")[0])
    return words[3] if len(words) >= 4 else None


def run_example(command, directory):
    """Runs one example line and gives its result, with `statuses`, the exit
    status of each command of the line's pipeline, added."""
    tools = os.path.join(directory, ".tools")
    os.mkdir(tools)
    os.symlink(os.path.abspath(RANDFILE), os.path.join(tools, "randfile"))
    statuses = os.path.join(tools, "statuses")
    env = dict(os.environ, PATH=tools + os.pathsep + os.environ["PATH"], EXAMPLE_STATUSES=statuses)
    # bash, for the status of every command of a pipeline.
    line = ["bash", "-c", command + '\nprintf "%s" "${PIPESTATUS[*]}" >"$EXAMPLE_STATUSES"']
    if SCRATCH_DISK in command:
        script = ('mount -t tmpfs -o size=8m tmpfs /mnt || exit 99; mkdir %s; cd "$1"; shift; exec "$@"'
                  % SCRATCH_DISK)
        line = ["unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh", directory] + line
    result = subprocess.run(line, cwd=directory, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            timeout=300)
    result.statuses = [result.returncode]
    if os.path.exists(statuses):
        with open(statuses) as recorded:
            result.statuses = [int(status) for status in recorded.read().split()]
    return result


def problems_of(command, outcome, result, directory):
    """What differs between the outcome written beside an example and what
    the run did; an empty list when they agree."""
    problems = []
    path = tool_path(command)
    made = sorted(name for name in os.listdir(directory) if name != ".tools")
    clauses = [clause.strip() for clause in outcome.split(", ")]
    if not any(re.fullmatch(r"status \d+", clause) for clause in clauses):
        problems.append("no status is written beside it")
    reported = any(clause.startswith("report ") for clause in clauses)
    for clause in clauses:
        size = re.fullmatch(r"(\d{1,3}(?:,\d{3})*|\d+) bytes?", clause)
        status = re.fullmatch(r"status (\d+)", clause)
        printed = re.fullmatch(r'prints "(.*)"', clause)
        last_total = re.fullmatch(r"last total (\d+)", clause)
        report = re.fullmatch(r'report "(.*)"', clause)
        if status:
            if result.statuses[0] != int(status.group(1)):
                problems.append("status %d, not %s" % (result.statuses[0], status.group(1)))
            if any(result.statuses[1:]):
                problems.append("the pipeline's other commands ended with %s" % result.statuses[1:])
        elif size:
            expected = int(size.group(1).replace(",", ""))
            full = os.path.join(directory, path) if path else None
            actual = os.path.getsize(full) if full and os.path.isfile(full) else None
            if actual != expected:
                problems.append("%s has %s bytes, not %d" % (path, actual, expected))
        elif printed:
            if result.stdout != unescaped(printed.group(1)):
                problems.append("printed %r" % result.stdout)
            if result.stderr and not reported:
                problems.append("printed %r on standard error" % result.stderr)
        elif last_total:
            totals = result.stdout.split(b"\r")
            if len(totals) < 2 or totals[-2] != last_total.group(1).encode():
                problems.append("the last total is not %s: %r" % (last_total.group(1), result.stdout[-40:]))
        elif report:
            try:
                message = report_of(result.stderr)[1]
            except AssertionError as failure:
                message = str(failure)
            if message != report.group(1):
                problems.append("the report says %r" % message)
        elif clause == "nothing printed":
            if result.stdout or result.stderr:
                problems.append("printed %r and %r" % (result.stdout, result.stderr))
        elif clause == "no file":
            if made:
                problems.append("made %s" % made)
            if path and os.path.lexists(os.path.join(directory, path)):
                problems.append("%s exists" % path)
        else:
            problems.append("the outcome %r is of no form this test knows" % clause)
    return problems


def check(line):
    """Runs an example line and gives what is wrong with it."""
    match = EXAMPLE.match(line)
    if not match:
        return ["no outcome is written beside it"]
    command, outcome = match.groups()
    with tempfile.TemporaryDirectory(prefix="randfile-example-") as directory:
        result = run_example(command, directory)
        if result.returncode == 99 and SCRATCH_DISK in command:
            return None
        return problems_of(command, outcome, result, directory)


class DocumentedExamples(unittest.TestCase):
    def test_every_example_does_what_its_document_says(self):
        examples = documented_examples()
        self.assertGreaterEqual(len([document for document, _ in examples if document == "README.md"]), 3)
        self.assertGreaterEqual(len([document for document, _ in examples if document == "randfile.1"]), 10)
        for document, line in examples:
            with self.subTest(document=document, example=line):
                refusal = privileged_refusal("a scratch disk at %s" % SCRATCH_DISK, namespace=True)
                if SCRATCH_DISK in line and refusal:
                    self.skipTest(refusal)
                problems = check(line)
                if problems is None:
                    self.skipTest("a scratch disk at %s could not be mounted here" % SCRATCH_DISK)
                self.assertEqual(problems, [])

    def test_a_wrong_example_is_caught(self):
        elsewhere = os.path.join(tempfile.gettempdir(), "randfile-example-elsewhere-%d.bin" % os.getpid())
        self.addCleanup(lambda: os.path.exists(elsewhere) and os.remove(elsewhere))
        wrong = [
            # Standard error is held too, not standard output alone.
            'randfile 3000000 B /dev/full  # status 1, prints ""',
            # The path named, wherever it is, not just the run's folder.
            "randfile 5 K %s  # status 0, no file" % elsewhere,
            # Every command of a pipeline, not just the last.
            "randfile 5 K /dev/full | cat  # status 0",
            # An outcome without a status.
            'randfile 3000000 B x.bin  # prints "1048576\\r2097152\\r3000000\\r"',
            "randfile 5 K out.bin   # status 0, 5,121 bytes",
            "randfile 5 K out.bin   # status 2",
            "randfile 5 K out.bin   # status 0, nothing printed",
            "randfile 5 K out.bin   # status 0, no file",
            'randfile 1 M out.bin   # prints "1048576\\r"',
            "randfile 2 M out.bin   # last total 1048576",
            'randfile 3 K /dev/full # report "I/O error 5."',
            "randfile 5 K out.bin   # status 0, and it is fast",
            "randfile 5 K out.bin",
        ]
        for line in wrong:
            with self.subTest(example=line):
                self.assertNotEqual(check(line), [])

    def test_every_pointer_in_the_code_names_a_decision(self):
        # A pointer reads (docs/decisions.md, "Heading"), and may run over
        # several comment lines.
        with open(os.path.join(SOURCE_DIR, "docs", "decisions.md")) as decisions:
            headings = set(re.findall(r"^### (.+)$", decisions.read(), re.M))
        named = []
        for folder in ("tool", "ISAACP", "CryptAPI2", "common"):
            for name in sorted(os.listdir(os.path.join(SOURCE_DIR, folder))):
                with open(os.path.join(SOURCE_DIR, folder, name)) as source:
                    text = re.sub(r"\n\s*//\s*", " ", source.read())
                for pointer in re.findall(r"docs/decisions\.md(.*?)\)", text):
                    with self.subTest(source=name, pointer=pointer):
                        self.assertRegex(pointer, r'^, "')
                        for heading in re.findall(r'"(.+?)"', pointer):
                            named.append(heading)
                            self.assertIn(heading, headings)
        self.assertGreaterEqual(len(named), 10)

    def test_the_manual_gives_the_codes_and_texts_the_code_has(self):
        with open(os.path.join(SOURCE_DIR, "man", "randfile.1.in")) as manual:
            text = manual.read().replace("\\-", "-")
        listed = re.search(r"Codes ([\d, ]+) and (\d+) are shown by their texts", text)
        self.assertIsNotNone(listed)
        codes = [int(code) for code in listed.group(1).split(", ")] + [int(listed.group(2))]
        self.assertEqual(codes, sorted(contract.NAMED_CODES))
        for message in contract.NAMED_CODES.values():
            self.assertIn('"%s"' % message, text)
        # Every code the manual says a failure reads as is one the tool can
        # give: a Linux error's, the write fault's, its own 105, or Wine's 233.
        paragraph = text[text.index("The code is a Windows system error code"):text.index("Codes 2,")]
        producible = set(contract.WINDOWS_CODES.values()) | {29, 105, 233, 536870912}
        for number in re.findall(r"\b\d{1,9}\b", paragraph):
            self.assertIn(int(number), producible, number)

    def test_the_examples_are_found_as_the_documents_write_them(self):
        readme = "text\n```sh\nrandfile 1 B a   # status 0\n```\nrandfile 2 B b  # status 0\n```\nrandfile 3 B c\n```"
        self.assertEqual(list(readme_examples(readme)), ["randfile 1 B a   # status 0"])
        manual = ".PP\nrandfile 4 B d\n.EX\nrandfile \\(aq\\-$1\\(aq B e   # prints \"1\\er\"\n.EE"
        self.assertEqual(list(manual_examples(manual)), ["randfile '-$1' B e   # prints \"1\\r\""])


if __name__ == "__main__":
    unittest.main()
