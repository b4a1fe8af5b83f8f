#!/bin/sh
# without_googletest.sh SOURCE_DIR: what the README's first command does on a
# machine without GoogleTest. Configuring succeeds and says how to get it,
# and everything it builds builds, the static archive too. The tool writes
# its file, and every test but the unit tests is there. A test run in that
# build fails, since the unit tests could not be built. The build names no type,
# as a plain `cmake -S . -B build` does, and the tests that resolve a
# report's address pass in it.
#
# SPDX-FileCopyrightText: 2026 the randfile authors
# SPDX-License-Identifier: MIT
set -eu
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake -S "$source_dir" -B "$scratch/build" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=TRUE >"$scratch/configure.log" 2>&1 ||
    { cat "$scratch/configure.log"; echo "configuring without GoogleTest failed"; exit 1; }
grep -q "GoogleTest not found: .*scripts/install-build-deps" "$scratch/configure.log" ||
    { cat "$scratch/configure.log"; echo "configuring without GoogleTest did not say how to get it"; exit 1; }
# Everything the first command of the README builds, the static archive too.
cmake --build "$scratch/build" -j 4 >/dev/null
ls "$scratch"/build/randfile-*-linux-*.tar.gz >/dev/null
"$scratch/build/randfile" 5 M "$scratch/out.bin" >/dev/null
test "$(wc -c <"$scratch/out.bin")" -eq 5242880
if (cd "$scratch/build" && ctest -R unit_tests_missing >/dev/null 2>&1); then
    echo "a test run without the unit tests passed"; exit 1
fi
# Only the unit tests go: every test that needs no GoogleTest stays.
listed=$(cd "$scratch/build" && ctest -N | sed -n 's/^ *Test *#[0-9]*: //p')
for test in randfile_e2e documented_examples fault_injection packaging static_archive reproducible \
    without_googletest; do
    echo "$listed" | grep -qx "$test" || { echo "without GoogleTest the test $test is gone too: $listed"; exit 1; }
done
for test in generator_tests seed_source_tests provider_tests tool_tests; do
    if echo "$listed" | grep -qx "$test"; then echo "without GoogleTest the unit test $test is listed"; exit 1; fi
done
# A build that names no type, as this one, has the debug information that
# the tests resolving a report's address need: they pass here too.
(cd "$scratch/build" && ctest -R '^(randfile_e2e|packaging|packaging_rpm)$' >"$scratch/ctest.log" 2>&1) ||
    { cat "$scratch/ctest.log"; echo "a build that names no type fails its tests"; exit 1; }
grep -q "^100% tests passed, 0 tests failed out of 3$" "$scratch/ctest.log" ||
    { cat "$scratch/ctest.log"; echo "a build that names no type did not run its three tests"; exit 1; }
echo "without GoogleTest: the tool builds and runs, every other test is there, and a test run fails" \
    "for the missing unit tests; with no build type named, the report tests pass"
