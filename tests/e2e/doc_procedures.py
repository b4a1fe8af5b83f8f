"""Every shell procedure the documents show, run or marked as not run, and
every preset, build target, test, setting and file they name, held to the
tree.

A procedure is a ```sh block of a Markdown document or an .EX block of the
manual page. Each command line of it is one of:

  `a randfile example`    of the README or the manual, run by
                          doc_examples.py against the outcome written
                          beside it.
  `a preset's build`      "cmake --preset P && cmake --build --preset P",
                          which scripts/test runs for every preset.
  `marked`                "# not run by the tests: REASON" at its end.
  `run elsewhere`         the block is in ELSEWHERE: the program named
                          there reads the block from the document and runs
                          it as written.
  `run here`              the block is in HERE, and this suite runs it, in
                          the source tree with the release build, as a
                          reader would type it.

A block that is in neither table, or a table entry with no block, fails.
BUILD_DIR is the release build, which must be SOURCE_DIR/build/release: the
documents name it so.
"""
# SPDX-FileCopyrightText: 2026 the randfile authors
# SPDX-License-Identifier: MIT
import json
import os
import re
import subprocess
import tempfile
import unittest

from helpers import SOURCE_DIR

BUILD_DIR = os.environ["RANDFILE_BUILD_DIR"]
NOT_RUN = re.compile(r"#\s*not run by the tests: \S")
PRESET_BUILD = re.compile(r"^cmake --preset ([\w-]+) && cmake --build --preset \1(\s|$)")


def run_elsewhere(document, line):
    """Whether a line is one that another test runs as it stands, or is
    marked as not run."""
    example = document in ("README.md", MANUAL) and line.startswith("randfile ")
    return bool(NOT_RUN.search(line) or example or PRESET_BUILD.match(line))
DOCUMENTS = ["README.md", "CONTRIBUTING.md", "tests/README.md", "bench/README.md", "docs/decisions.md",
             "docs/stream.md"]
MANUAL = "man/randfile.1.in"


def read_source(name):
    with open(os.path.join(SOURCE_DIR, name)) as document:
        return document.read()


def markdown_blocks(text):
    """(heading, lines) of each ```sh block, under the last heading before it."""
    blocks, heading, block = [], "", None
    for line in text.splitlines():
        if block is None and line.startswith("#"):
            heading = line.lstrip("#").strip()
        elif line.startswith("```"):
            if block is not None:
                blocks.append((heading, block))
                block = None
            elif line.strip() == "```sh":
                block = []
        elif block is not None:
            block.append(line)
    return blocks


def manual_blocks(text):
    """(section, lines) of each .EX block, in the page's own roff."""
    blocks, section, block = [], "", None
    for line in text.splitlines():
        if line.startswith(".SH "):
            section = line[4:].strip('"')
        elif line == ".EX":
            block = []
        elif line == ".EE":
            blocks.append((section, block))
            block = None
        elif block is not None and line.startswith('.\\"'):
            # A comment, which the page does not print, marks the line
            # before it.
            block[-1] += " #" + line[3:]
        elif block is not None:
            block.append(line.replace("\\-", "-"))
    return blocks


def all_blocks():
    """{(document, heading): [lines]}; a heading with two blocks is named
    twice, with " 2" after the second."""
    found = {}
    for document in DOCUMENTS + [MANUAL]:
        text = read_source(document)
        for heading, lines in (manual_blocks(text) if document == MANUAL else markdown_blocks(text)):
            key, n = (document, heading), 1
            while key in found:
                n += 1
                key = (document, "%s %d" % (heading, n))
            found[key] = lines
    return found


def commands(lines):
    """The block's command lines, a line ending in a backslash joined to the
    next; comments and blank lines left out."""
    joined, pending = [], ""
    for line in lines:
        if line.rstrip().endswith("\\"):
            pending += line.rstrip()[:-1] + " "
            continue
        line = pending + line
        pending = ""
        if line.strip() and not line.lstrip().startswith("#"):
            joined.append(line.strip())
    return joined


def version():
    return re.search(r"project\(\w+ VERSION (\S+)", read_source("CMakeLists.txt")).group(1)


def run_shell(line, **kwargs):
    env = dict(os.environ, PYTHONDONTWRITEBYTECODE="1")
    env.update(kwargs.pop("env", {}))
    # As a reader's shell runs it: without -e.
    return subprocess.run(["sh", "-c", line], cwd=kwargs.pop("cwd", SOURCE_DIR), env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True, timeout=kwargs.pop("timeout", 900), **kwargs)


def named_outputs(line):
    """The files a line's comment says it makes, VERSION filled in: each
    name with a dot and no blank, as `name.deb` or name.deb."""
    comment = line.split("#", 1)[1] if "#" in line else ""
    names = re.findall(r"[\w./+-]+\.(?:deb|ddeb|rpm|tar\.gz|dsc|zip)\b|[\w./-]+/(?=:|\s|$)", comment)
    return [name.replace("VERSION", version()) for name in names]


# Blocks a program of the project's own reads from the document and runs:
# the program, and the words of the document it names.
ELSEWHERE = {
    ("README.md", "Quick start"): (".ci/run", ["README.md", "Quick start"]),
    ("README.md", "Install 2"): ("tests/debian-root-build.sh", ["README.md", "Install"]),
    ("man/randfile.1.in", "FAILURE REPORT 2"): ("tests/packaging_windows.py", ["randfile.1.in", "mingw32-addr2line"]),
    ("tests/README.md", "One case by hand"): ("tests/e2e/test_randfile_windows.py", ["tests", "README.md", "run-case"]),
}


class Procedures(unittest.TestCase):
    def setUp(self):
        self.blocks = all_blocks()

    def test_every_block_is_run_or_marked(self):
        claimed = set(ELSEWHERE) | set(HERE)
        for key, lines in self.blocks.items():
            with self.subTest(block=key):
                unmarked = [line for line in commands(lines) if not run_elsewhere(key[0], line)]
                if unmarked:
                    self.assertIn(key, claimed, "runs %s, which no test runs" % unmarked)
        for key in claimed:
            with self.subTest(claimed=key):
                self.assertIn(key, self.blocks)

    def test_the_programs_that_run_a_block_read_it_from_its_document(self):
        for key, (program, words) in ELSEWHERE.items():
            with self.subTest(block=key):
                text = read_source(program)
                for word in words:
                    self.assertTrue(word in text, word)

    def test_scripts_test_builds_each_preset_as_the_documents_do(self):
        script = read_source("scripts/test")
        self.assertIn('cmake --preset "$preset"', script)
        self.assertIn('cmake --build --preset "$preset"', script)

    def test_the_release_build_is_where_the_documents_say(self):
        self.assertEqual(os.path.realpath(BUILD_DIR), os.path.realpath(os.path.join(SOURCE_DIR, "build", "release")))

    def run_block(self, key, env=None):
        """Runs each command line of the block that is not marked, in
        order, as sh runs it from the source tree, with `env` added to the
        environment; gives the outputs."""
        outputs = []
        for line in commands(self.blocks[key]):
            if run_elsewhere(key[0], line):
                continue
            with self.subTest(line=line):
                result = run_shell(line, env=env or {})
                self.assertEqual(result.returncode, 0, result.stdout[-3000:])
                outputs.append((line, result.stdout))
        return outputs


def install_lines(self):
    """README's build lines for the packages: each succeeds, and makes the
    files its comment names. The install goes under DESTDIR."""
    with tempfile.TemporaryDirectory(prefix="randfile-install-") as root:
        self.run_block(("README.md", "Install"), env={"DESTDIR": root})
        installed = sorted(os.path.relpath(os.path.join(folder, name), root)
                           for folder, _, names in os.walk(root) for name in names)
        self.assertEqual(installed, ["usr/local/bin/randfile", "usr/local/share/man/man1/randfile.1.gz"])
    for line in commands(self.blocks[("README.md", "Install")]):
        for name in named_outputs(line):
            with self.subTest(line=line, output=name):
                made = name if name.startswith("build/") else os.path.join("build", "release", name)
                self.assertTrue(os.path.exists(os.path.join(SOURCE_DIR, made)), made)


def first_hour(self):
    outputs = self.run_block(("CONTRIBUTING.md", "Testing"))
    for line, output in outputs:
        if line.startswith("ctest"):
            self.assertRegex(output, r"100% tests passed, 0 tests failed out of 1\b")


def options(self):
    (output,) = [output for _, output in self.run_block(("CONTRIBUTING.md", "Building"))]
    self.assertRegex(output, r"\nRANDFILE_TESTS:BOOL=ON\n")


def release_case_by_hand(self):
    # The Windows line is run by the Windows suite, on its own build.
    line = [line for line in commands(self.blocks[("tests/README.md", "One case by hand")])
            if line.startswith("build/release/")]
    self.assertEqual(len(line), 1)
    result = run_shell(line[0])
    self.assertEqual(result.returncode, 0, result.stdout)
    self.assertRegex(result.stdout, r"\nOK\n")


def stream_check(self):
    with tempfile.TemporaryDirectory(prefix="randfile-stream-") as folder:
        (line,) = [line for line in commands(self.blocks[("docs/stream.md", "The stream")])]
        result = run_shell(line, cwd=folder, env={"PATH": os.path.dirname(os.environ["RANDFILE"]) + ":" +
                                                  os.environ["PATH"]}, timeout=300)
    # rngtest's status is not the line's: ent's is.
    self.assertEqual(result.returncode, 0, result.stdout[-2000:])
    self.assertIn("rngtest: FIPS 140-2 failures:", result.stdout)
    self.assertIn("Entropy = 7.99999", result.stdout)


# Blocks this suite runs: the block, and the case that runs it.
HERE = {
    ("README.md", "Install"): install_lines,
    ("CONTRIBUTING.md", "Building"): options,
    ("CONTRIBUTING.md", "Testing"): first_hour,
    ("tests/README.md", "One case by hand"): release_case_by_hand,
    ("docs/stream.md", "The stream"): stream_check,
}
for _key, _case in HERE.items():
    setattr(Procedures, "test_%s" % _case.__name__, _case)


def cmake_names(pattern):
    """What a pattern's group matches in every CMake file of the tree."""
    found = set()
    for folder, folders, names in os.walk(SOURCE_DIR):
        folders[:] = [name for name in folders if name not in ("build", ".git")]
        for name in names:
            if name == "CMakeLists.txt" or name.endswith(".cmake"):
                with open(os.path.join(folder, name)) as text:
                    found.update(re.findall(pattern, text.read()))
    return found


def code_text():
    """Every file of the tree but the documents, as one text."""
    texts = []
    for folder, folders, names in os.walk(SOURCE_DIR):
        folders[:] = [name for name in folders if name not in ("build", ".git", "__pycache__")]
        for name in names:
            # This suite's own wrong names are no definitions.
            if name.endswith((".md", ".1.in")) or name == "doc_procedures.py":
                continue
            try:
                with open(os.path.join(folder, name)) as text:
                    texts.append(text.read())
            except UnicodeDecodeError:
                pass
    return "\n".join(texts)


class Names(unittest.TestCase):
    """What a document names is there."""

    @classmethod
    def setUpClass(cls):
        cls.texts = {document: read_source(document) for document in DOCUMENTS + [MANUAL]}
        with open(os.path.join(SOURCE_DIR, "CMakePresets.json")) as presets:
            cls.presets = {preset["name"] for preset in json.load(presets)["configurePresets"]}
        help_text = subprocess.run(["cmake", "--build", BUILD_DIR, "--target", "help"], stdout=subprocess.PIPE,
                                   text=True, check=True).stdout
        cls.targets = set(re.findall(r"^\.\.\. (\S+)", help_text, re.M))
        cls.tests = cmake_names(r"add_test\(NAME (\w+)") | cmake_names(r"add_missing_suite_test\((\w+)")
        listed = subprocess.run(["ctest", "--show-only=json-v1"], cwd=BUILD_DIR, stdout=subprocess.PIPE, check=True)
        cls.tests |= {test["name"] for test in json.loads(listed.stdout)["tests"]}
        cls.code = code_text()
        cls.file_names = set()
        for top in (SOURCE_DIR, BUILD_DIR):
            for _, folders, names in os.walk(top):
                folders[:] = [name for name in folders if name not in (".git", "build", "wine-prefix")]
                cls.file_names.update(names + folders)

    def test_presets(self):
        for document, text in self.texts.items():
            named = re.findall(r"--preset[= ]([\w-]+)", text)
            for words in re.findall(r"scripts/test((?: [a-z][\w-]*)+)", text):
                named += words.split()
            for preset in named:
                with self.subTest(document=document, preset=preset):
                    self.assertTrue(preset in self.presets, preset)

    def test_build_targets(self):
        for document, text in self.texts.items():
            for target in re.findall(r"--target ([\w-]+)", text):
                with self.subTest(document=document, target=target):
                    self.assertTrue(target in self.targets, target)

    def test_tests(self):
        # A ctest name is named in backticks in tests/README.md's table, or
        # picked with ctest's -R.
        table = re.findall(r"^\| (`.*?) \|", self.texts["tests/README.md"], re.M)
        named = [("tests/README.md", name) for row in table for name in re.findall(r"`(\w+)`", row)]
        for document, text in self.texts.items():
            named += [(document, name) for name in re.findall(r"ctest [^\n`]*?-R (\w+)", text)]
        self.assertGreater(len(named), 15)
        for document, name in named:
            with self.subTest(document=document, test=name):
                self.assertTrue(name in self.tests, name)

    def test_settings(self):
        # CMake options and environment variables of the project's own.
        for document, text in self.texts.items():
            for name in set(re.findall(r"\b((?:RANDFILE|RUNLINE|WINE)_[A-Z0-9_]+)", text)):
                with self.subTest(document=document, setting=name):
                    self.assertRegex(self.code, r"\b%s\b" % name)

    def test_files(self):
        for document, text in self.texts.items():
            folder = os.path.dirname(document)
            for name in set(re.findall(r"`([\w./-]+)`", text)):
                if not re.search(r"\.(py|cpp|h|sh|cmake|in|md|json|toml|txt|macros)$|/$", name) and \
                        not name.startswith(("tests/", "tool/", "packaging/", "cmake/", "scripts/", "docs/", "bench/")):
                    continue
                if "VERSION" in name or name.startswith(("build/", "/")) or "xx" in name:
                    continue
                with self.subTest(document=document, file=name):
                    if "/" not in name.rstrip("/"):
                        # A name alone is a file of the tree's, or one the
                        # build makes; a text or a page may be one a
                        # package holds.
                        if not name.endswith((".txt", ".md")):
                            self.assertTrue(name.rstrip("/") in self.file_names, name)
                        continue
                    places = [os.path.join(SOURCE_DIR, name), os.path.join(SOURCE_DIR, folder, name),
                              os.path.join(SOURCE_DIR, "tests", name)]
                    self.assertTrue(any(os.path.exists(place) for place in places), name)

    def test_a_wrong_name_is_caught(self):
        # The same rules, on a document that names what is not there.
        wrong = "`ctest --preset nowhere`, --target no-such-target, `RANDFILE_NO_SUCH`, `tests/no_such.py`"
        self.assertNotIn("nowhere", self.presets)
        self.assertNotIn("no-such-target", self.targets)
        self.assertNotRegex(self.code, r"\bRANDFILE_NO_SUCH\b")
        self.assertFalse(os.path.exists(os.path.join(SOURCE_DIR, "tests", "no_such.py")))
        self.assertEqual(re.findall(r"--preset[= ]([\w-]+)", wrong), ["nowhere"])


if __name__ == "__main__":
    unittest.main()
