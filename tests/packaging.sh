#!/bin/sh
# packaging.sh SOURCE_DIR BUILD_DIR ARCHITECTURE ADDR2LINE [EMULATOR...]: the
# manual page renders without a warning, and `cmake --install` puts the
# program and its page in place. CPack makes a .deb for Debian's
# ARCHITECTURE (arm64, say) that holds them with the changelog and copyright
# file, and its -dbgsym .ddeb. Each has its checksum file beside it. lintian
# finds nothing in either but the placeholder maintainer address, which
# whoever publishes the packages replaces. The packaged program is hardened,
# and the address in its failure report, resolved with
# the debug package's file alone, leads to the write loop's check that
# failed, as the target's ADDR2LINE reads it. A program built for another
# architecture runs under EMULATOR. RANDFILE_UNFORTIFIED, when set, says why
# this build's compiler cannot use the C library's checked functions.
# RANDFILE_FORTIFY_FIXTURE names a program built with the project's options
# whose one call the C library must check. It shows the fortification where
# the tool has no such call.
#
# SPDX-FileCopyrightText: 2026 the randfile authors
# SPDX-License-Identifier: MIT
set -eu
source_dir=$1
build_dir=$2
architecture=$3
addr2line=$4
shift 4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "$*"; exit 1; }
. "$(dirname "$0")/skipped.sh"

warnings=$(groff -man -Tutf8 -ww -z "$build_dir/randfile.1" 2>&1)
[ -z "$warnings" ] || fail "randfile.1 renders with warnings: $warnings"

cmake --install "$build_dir" --prefix "$scratch/prefix" >/dev/null
test -x "$scratch/prefix/bin/randfile"
gzip -t "$scratch/prefix/share/man/man1/randfile.1.gz"
"$@" "$scratch/prefix/bin/randfile" 3 K "$scratch/installed.bin" >/dev/null
test "$(wc -c <"$scratch/installed.bin")" -eq 3072

(cd "$scratch" && cpack --config "$build_dir/CPackConfig.cmake" -B "$scratch/package" >/dev/null)
deb=$(ls "$scratch"/package/randfile_*.deb)
ddeb=$(ls "$scratch"/package/randfile-dbgsym_*.ddeb)
for package in "$deb" "$ddeb"; do
    (cd "$scratch/package" && sha256sum --quiet -c "$(basename "$package").sha256") ||
        fail "$(basename "$package") has no checksum file beside it that holds its checksum"
done
version=$(dpkg-deb -f "$deb" Version)
contents=$(dpkg-deb -c "$deb")
for file in ./usr/bin/randfile ./usr/share/man/man1/randfile.1.gz ./usr/share/doc/randfile/changelog.gz \
            ./usr/share/doc/randfile/copyright; do
    echo "$contents" | grep -q " $file\$" || fail "$(basename "$deb") lacks $file"
done
zcat "$scratch/prefix/share/man/man1/randfile.1.gz" | grep -q "^\.TH RANDFILE 1 .* \"randfile $version\"" ||
    fail "the manual page does not name version $version"
for package in "$deb" "$ddeb"; do
    test "$(dpkg-deb -f "$package" Architecture)" = "$architecture" ||
        fail "$(basename "$package") is for $(dpkg-deb -f "$package" Architecture), not $architecture"
done
test "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 1
# The Debian packaging's files are the one home of the package's words: the
# .deb has their description, and their changelog with its own version.
control=$source_dir/packaging/debian/control
[ "$(dpkg-deb -f "$deb" Description)" = "$(sed -n '/^Description:/,$p' "$control" | sed 's/^Description: //')" ] ||
    fail "the .deb's description is not packaging/debian/control's"
[ "$(dpkg-parsechangelog -l "$source_dir/packaging/debian/changelog" -S Version)" = "$version-1" ] ||
    fail "packaging/debian/changelog's newest entry is not $version-1"
# The .deb names the build's maintainer where the Debian changelog names the
# project's.
packager=$(dpkg-deb -f "$deb" Maintainer)
project_maintainer=$(sed -n 's/^Maintainer: //p' "$control")
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/randfile/changelog.gz | gzip -dc |
    sed -e "1s/($version)/($version-1)/" -e "s| -- $packager  | -- $project_maintainer  |" |
    cmp -s - "$source_dir/packaging/debian/changelog" ||
    fail "the .deb's changelog is not packaging/debian/changelog's"
test "$(dpkg-deb -f "$ddeb" Depends)" = "randfile (= $version)" || fail "the debug package depends on $(dpkg-deb -f "$ddeb" Depends)"

if command -v lintian >/dev/null; then
    # lintian warns when it runs as root; that is no finding about a package.
    # lintian leaves files of its own in TMPDIR; they go with the scratch
    # folder.
    mkdir "$scratch/lintian-tmp"
    findings=$(TMPDIR="$scratch/lintian-tmp" lintian -I --pedantic --tag-display-limit 0 "$deb" "$ddeb" 2>&1 |
        grep -v '^running with root privileges' || true)
    allowed='^E: randfile(-dbgsym)?: bogus-mail-host(-in-debian-changelog)? '
    [ -z "${RANDFILE_UNFORTIFIED:-}" ] || allowed="$allowed|^I: randfile: hardening-no-fortify-functions "
    others=$(echo "$findings" | grep -v -E "$allowed" || true)
    [ -z "$others" ] || fail "lintian finds more than the placeholder maintainer: $findings"
    echo "lintian: ${findings:-no findings}"
else
    skipped "packaging: lintian is not installed, so the packages' policy checks were not run"
fi

# Both packages unpacked into an empty folder, as dpkg would install them.
root="$scratch/root"
dpkg-deb -x "$deb" "$root"
dpkg-deb -x "$ddeb" "$root"
program="$root/usr/bin/randfile"
build_id=$(readelf -n "$program" | sed -n 's/.*Build ID: \([0-9a-f]*\)$/\1/p')
debug_file="$root/usr/lib/debug/.build-id/$(echo "$build_id" | cut -c1-2)/$(echo "$build_id" | cut -c3-).debug"
test -f "$debug_file" || fail "the debug package has no file for build ID $build_id"
readelf -S "$program" | grep -q -E ' \.debug_(info|line) ' && fail "the packaged program is not stripped"

# Installed-Size as dpkg-gencontrol counts it, for both packages alike.
mkdir -p "$scratch/gencontrol/debian"
printf 'Source: randfile\nMaintainer: A <a@example.org>\n\nPackage: randfile\nArchitecture: any\nDescription: d\n d\n' \
    >"$scratch/gencontrol/debian/control"
printf 'randfile (%s) unstable; urgency=medium\n\n  * c\n\n -- A <a@example.org>  Fri, 18 Dec 2026 12:00:00 +0000\n' \
    "$version" >"$scratch/gencontrol/debian/changelog"
for package in "$deb" "$ddeb"; do
    rm -rf "$scratch/gencontrol/tree"
    dpkg-deb -x "$package" "$scratch/gencontrol/tree"
    counted=$(cd "$scratch/gencontrol" && dpkg-gencontrol -prandfile -Ptree -O 2>/dev/null | sed -n 's/^Installed-Size: //p')
    test "$(dpkg-deb -f "$package" Installed-Size)" = "$counted" ||
        fail "$(basename "$package") says Installed-Size $(dpkg-deb -f "$package" Installed-Size); dpkg-gencontrol counts $counted"
done

# Every library the program needs is declared, by the name of the target's
# own package that ships it, at some version.
depends=$(dpkg-deb -f "$deb" Depends)
case $depends in *-cross*|*:*) fail "Depends names a cross package or an architecture: $depends" ;; esac
for needed in $(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p'); do
    case $needed in
    libc.so.*|libm.so.*|ld-linux*) package=libc6 ;;
    libgcc_s.so.1) package=libgcc-s1 ;;
    libstdc++.so.6) package=libstdc++6 ;;
    *) fail "the program needs $needed, which this test cannot name a package for" ;;
    esac
    echo ", $depends," | grep -q -E ", $package \(>= [0-9.]+\)," ||
        fail "the program needs $needed, but Depends, $depends, has no versioned $package"
done
readelf -S "$program" | grep -q ' \.comment ' && fail "the packaged program has a .comment section"

# Hardened as Debian builds its packages, on every architecture: full RELRO,
# the stack protector and the checked C library functions.
readelf -l "$program" | grep -q GNU_RELRO || fail "the packaged program has no RELRO segment"
readelf -d "$program" | grep -q -E '\(FLAGS(_1)?\).* NOW' || fail "the packaged program is not bound at start (-z now)"
readelf --dyn-syms -W "$program" | grep -q ' __stack_chk_fail' || fail "the packaged program has no stack protector"
if [ -n "${RANDFILE_UNFORTIFIED:-}" ]; then
    echo "no checked functions: $RANDFILE_UNFORTIFIED"
else
    fixture=${RANDFILE_FORTIFY_FIXTURE:?names the fortified fixture}
    readelf --dyn-syms -W "$fixture" | grep -q -E ' __[a-z]+_chk' ||
        fail "a program built with the project's options calls no checked function"
fi
if [ -z "$*" ] && command -v hardening-check >/dev/null; then
    # Stack clash probes are only needed in frames larger than a page, which
    # are probed without the loop hardening-check looks for; and the
    # control-flow mark needs a C library whose start files carry it, which
    # Debian 12's do not. Each is checked below in its own way.
    verdicts=$(hardening-check "$program" || true)
    echo "$verdicts"
    for line in "Position Independent Executable" "Stack protected" "Read-only relocations" "Immediate binding"; do
        echo "$verdicts" | grep -q "^ $line: yes" || fail "hardening-check: $line is not yes"
    done
    if [ -z "${RANDFILE_UNFORTIFIED:-}" ]; then
        hardening-check "$RANDFILE_FORTIFY_FIXTURE" | grep -q "^ Fortify Source functions: yes" ||
            fail "hardening-check: a program built with the project's options is not fortified"
    fi
elif [ -z "$*" ]; then
    skipped "packaging: hardening-check (devscripts) is not installed, so its checks were not run"
fi
# The stack clash and control-flow options, which leave no mark that a
# distribution's checks read, are held to the build's own record.
"$source_dir/tests/hardening_flags.py" "$build_dir" || fail "the shipped sources are not all hardened"

# The report of the installed program, resolved with the debug file alone.
status=0
"$@" "$program" 3 M /dev/full >/dev/null 2>"$scratch/report" || status=$?
test "$status" -eq 1 || fail "the installed program ended with $status into /dev/full"
resolved=$(python3 "$source_dir/tests/e2e/reports.py" "$addr2line" "$debug_file" randfile "$source_dir" <"$scratch/report") ||
    fail "the report does not resolve: $resolved: $(cat "$scratch/report")"
case "$resolved" in
    "block-write "*) ;;
    *) fail "the report's address resolves to $resolved, not the block write's check" ;;
esac
echo "packaging: page, install, $(basename "$deb") and $(basename "$ddeb") are right; the report's address is $resolved"
