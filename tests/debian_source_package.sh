#!/bin/sh
# debian_source_package.sh SOURCE_DIR BUILD_DIR: the Debian source package that
# the source-packages target makes builds as Debian's build daemons build it.
# That is in a clean bookworm root from Debian's archive (mmdebstrap
# --variant=buildd) with only its Build-Depends added, as an ordinary user,
# verbosely. It builds with dpkg-buildflags' flags and hardening, runs its
# tests, and honours DEB_BUILD_OPTIONS=nocheck, compiling no tests then, and
# parallel=N. Two builds in two folders make the same bytes, and the package
# installs and its autopkgtest passes in that root. lintian --pedantic runs
# from that root and from an unstable one. It finds nothing in the .dsc, the
# .changes and both packages but the placeholder maintainer address and the
# findings named below, each with its reason. The
# package holds the same files with the same modes, Depends and description as
# the .deb that cpack makes. Debian's archive must be reachable: where it is
# not, the test says so and is skipped (status 77); a download that fails is
# retried.
#
# SPDX-FileCopyrightText: 2026 the randfile authors
# SPDX-License-Identifier: MIT
set -eu
source_dir=$1
build_dir=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "$*"; exit 1; }
. "$(dirname "$0")/skipped.sh"
for tool in mmdebstrap lintian dpkg-source; do
    command -v "$tool" >/dev/null || fail "$tool is needed (scripts/install-build-deps installs it)"
done
[ "$(id -u)" -eq 0 ] && [ "${RANDFILE_PRIVILEGED_TESTS:-}" = 1 ] ||
    { echo "debian_source_package: mmdebstrap's root mode needs root and RANDFILE_PRIVILEGED_TESTS=1; skipped"; exit 77; }
mirror=${RANDFILE_DEBIAN_MIRROR:-http://deb.debian.org/debian}
if ! python3 - "$mirror/dists/bookworm/InRelease" <<'PY'
import sys, time, urllib.request
for attempt in range(3):
    try:
        urllib.request.urlopen(sys.argv[1], timeout=20).read(1)
        sys.exit(0)
    except OSError as error:
        print(f"{sys.argv[1]}: {error}")
        time.sleep(5)
sys.exit(1)
PY
then
    echo "debian_source_package: Debian's archive ($mirror) cannot be reached; skipped"
    exit 77
fi

version=$(sed -n 's/^Version: *//p' "$build_dir/randfile.spec")
architecture=$(dpkg --print-architecture)
cmake --build "$build_dir" --target source-packages >"$scratch/source-packages.log" 2>&1 ||
    { cat "$scratch/source-packages.log"; fail "the source-packages target failed"; }
out="$build_dir/source-packages"
mkdir "$scratch/results"
# The root's build starts with an environment of its own, as a build
# daemon's does: nothing of this test run's reaches it.
status=0
mmdebstrap --variant=buildd --quiet --aptopt='Acquire::Retries "5"' \
    --customize-hook='mkdir "$1/build"' \
    --customize-hook="copy-in $out/randfile_$version.orig.tar.gz $out/randfile_$version-1.debian.tar.xz $out/randfile_$version-1.dsc $source_dir/tests/debian-root-build.sh $source_dir/README.md /build" \
    --customize-hook="chroot \"\$1\" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin /build/debian-root-build.sh $version" \
    --customize-hook="sync-out /build $scratch/results" \
    bookworm /dev/null "$mirror" >"$scratch/mmdebstrap.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || { tail -80 "$scratch/mmdebstrap.log"; fail "the build in a clean bookworm root failed ($status)"; }
first=$scratch/results/first
second=$scratch/results/second
deb=$first/randfile_$version-1_$architecture.deb
dbgsym=$first/randfile-dbgsym_$version-1_$architecture.deb
changes=$first/randfile_$version-1_$architecture.changes
for file in "$deb" "$dbgsym" "$changes"; do
    [ -f "$file" ] || fail "the build made no $(basename "$file"): $(ls "$first")"
done

# The build: verbose, with dpkg-buildflags' hardening, in parallel, tested;
# the second without the tests.
log=$first/build.log
grep -E -q -- ' -c .*/tool/WriteLoop\.cpp$' "$log" || fail "the build log shows no compiler command line"
line=$(grep -E -- ' -c .*/tool/WriteLoop\.cpp$' "$log")
for flag in -fstack-protector-strong -fstack-clash-protection -fcf-protection -D_FORTIFY_SOURCE=2 \
            -Werror=format-security -ffile-prefix-map=; do
    case $line in *" $flag"*) ;; *) fail "the compiler line lacks $flag: $line" ;; esac
done
link=$(grep -E -- ' -o randfile( |$)' "$log")
case $link in *-z,relro*-z,now*) ;; *) fail "the program is not linked with dpkg-buildflags' relro and now: $link" ;; esac
grep -q -- '-j2' "$log" || fail "parallel=2 did not reach the build"
grep -q '^100% tests passed, 0 tests failed out of 5$' "$log" ||
    fail "dh_auto_test did not pass the unit tests and the black-box runs: $(grep 'tests passed' "$log")"
grep -q 'tests passed' "$second/build.log" && fail "nocheck ran the tests"
for log in "$second/build.log" "$scratch/results/bare/build.log"; do
    grep -q 'GeneratorTest\.cpp' "$log" && fail "a nocheck build compiled the tests: $log"
    grep -q -- '-DRANDFILE_TESTS=OFF' "$log" || fail "a nocheck build did not turn the tests off: $log"
done
as_root=$scratch/results/as-root/build.log
grep -q '^100% tests passed, 0 tests failed out of 5$' "$as_root" ||
    fail "the build as root did not pass its tests: $(grep 'tests passed' "$as_root")"
grep -q 'runs only with RANDFILE_PRIVILEGED_TESTS=1' "$as_root" ||
    fail "the build as root did not say that it skipped the privileged cases"
for package in "randfile_$version-1_$architecture.deb" "randfile-dbgsym_$version-1_$architecture.deb"; do
    cmp -s "$first/$package" "$scratch/results/bare/$package" ||
        fail "$package differs when built with the nocheck profile without the tests' packages"
done
for package in "randfile_$version-1_$architecture.deb" "randfile-dbgsym_$version-1_$architecture.deb"; do
    cmp -s "$first/$package" "$second/$package" || fail "$package differs between the two builds"
done
grep -q 'randfile wrote 3000000 bytes' "$scratch/results/autopkgtest.log" ||
    fail "the autopkgtest said: $(cat "$scratch/results/autopkgtest.log")"

# lintian, as Debian runs it on an upload, from unstable, the suite the
# changelog targets, and from bookworm. What only whoever uploads the
# package can give is allowed: a real maintainer address in place of the
# placeholder, and the number of the bug (the ITP) that the first upload of
# a new package closes.
uploaders_own='^E: randfile(-dbgsym)?( source| changes)?: bogus-mail-host(-in-debian-changelog)? |^W: randfile: initial-upload-closes-no-bugs '
lint() {
    "$@" lintian -I --pedantic --tag-display-limit 0 randfile_$version-1.dsc randfile_$version-1_$architecture.changes \
        randfile_$version-1_$architecture.deb randfile-dbgsym_$version-1_$architecture.deb 2>&1 |
        grep -v '^running with root privileges' || true
}
for file in "$out/randfile_$version.orig.tar.gz" "$out/randfile_$version-1.debian.tar.xz" "$out/randfile_$version-1.dsc"; do
    cp "$file" "$first/"
done
mkdir "$scratch/lintian-tmp"
findings=$(cd "$first" && TMPDIR="$scratch/lintian-tmp" lint)
# The package builds on bookworm too, so two of its fields are bookworm's:
# debhelper 13, the newest level bookworm's debhelper keeps stable, and
# Rules-Requires-Root, whose default there is not yet "no". And the binary
# packages linted are bookworm's build, whose dpkg gives a package no
# Priority when the source names none.
bookworm_needs='^P: randfile source: (package-uses-old-debhelper-compat-version 13|redundant-rules-requires-root-no-field)( |$)|^W: randfile: recommended-field randfile_.*\.deb Priority$'
# Bookworm's lintian is older than unstable's policy, which no longer wants
# Priority: optional written out, and its watch-file format, and takes dh's
# own handling of nocheck for a missing one.
older_lintian='^W: randfile source: (newer-standards-version|missing-debian-watch-file-standard)( |$)|^W: randfile source: recommended-field .*Priority|^I: randfile source: override_dh_auto_test-does-not-check-DEB_BUILD_OPTIONS( |$)'
others=$(echo "$findings" | grep -v -E "$uploaders_own|$bookworm_needs|$older_lintian" || true)
[ -z "$others" ] || fail "bookworm's lintian finds more than the placeholder maintainer: $findings"
# Unstable's lintian, in a root of its own, where the machine can make one.
# A mirror that is a snapshot may carry an expired Release file; the root
# only runs lintian.
unstable=$scratch/unstable
if mmdebstrap --variant=apt --quiet --include=lintian --aptopt='Acquire::Retries "5"' \
        --aptopt='Acquire::Check-Valid-Until "false"' unstable "$unstable" "$mirror" >"$scratch/unstable.log" 2>&1; then
    mkdir "$unstable/lint"
    cp "$first"/randfile_$version* "$first"/randfile-dbgsym_$version* "$unstable/lint/"
    unstable_findings=$(lint chroot "$unstable" sh -c 'cd /lint && exec "$@"' sh)
    others=$(echo "$unstable_findings" | grep -v -E "$uploaders_own|$bookworm_needs" || true)
    [ -z "$others" ] || fail "unstable's lintian finds more than the placeholder maintainer: $unstable_findings"
    findings="$findings; unstable: ${unstable_findings:-no findings}"
else
    tail -5 "$scratch/unstable.log"
    skipped "debian_source_package: no unstable root could be made here, so only bookworm's lintian ran"
fi

# The same package as cpack's: files and modes (a non-native package names
# its changelog changelog.Debian.gz; the root folder's own entry, which
# only debhelper's archive has, means nothing to dpkg), Depends, section
# and description.
(cd "$scratch" && cpack --config "$build_dir/CPackConfig.cmake" -B "$scratch/cpack" >/dev/null)
cpack_deb=$(ls "$scratch"/cpack/randfile_*.deb)
files() { dpkg-deb -c "$1" | awk '$6 != "./" { print $1, $2, $6 }' | sed 's|/changelog\.Debian\.gz$|/changelog.gz|'; }
[ "$(files "$deb")" = "$(files "$cpack_deb")" ] ||
    fail "the two .deb files differ: $(printf '%s\n%s\n' "$(files "$deb")" "$(files "$cpack_deb")" | sort | uniq -u)"
for field in Depends Section Description; do
    [ "$(dpkg-deb -f "$deb" "$field")" = "$(dpkg-deb -f "$cpack_deb" "$field")" ] ||
        fail "$field differs: $(dpkg-deb -f "$deb" "$field") against $(dpkg-deb -f "$cpack_deb" "$field")"
done
echo "debian_source_package: built twice in a clean bookworm root, identical, installed and tested there; lintian: ${findings:-no findings}"
