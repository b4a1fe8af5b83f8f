#!/bin/sh
# packaging_rpm.sh SOURCE_DIR BUILD_DIR ARCH ADDR2LINE [EMULATOR...]: the
# build's RPM packages for ARCH (x86_64, aarch64, armv7hl, ...) as its rpm
# target makes them. They are named randfile-VERSION-1.ARCH.rpm and
# randfile-debuginfo-VERSION-1.ARCH.rpm, are of that architecture and have
# their checksum files beside them. The first requires the libraries the
# program needs (with "(64bit)" on 64-bit architectures only), and holds the
# program, its manual page, licence and README with their modes. The
# debuginfo package's file is found by the packaged program's build ID, and
# resolves the address of its report to the write loop's check. rpmlint
# finds nothing but the missing signature. On the machine's own architecture
# the package is installed into an empty root, checked with rpm -V, run from
# there, and erased, leaving the root as it was. A program built for another
# architecture runs under EMULATOR.
#
# SPDX-FileCopyrightText: 2026 the randfile authors
# SPDX-License-Identifier: MIT
set -eu
source_dir=$1
build_dir=$2
arch=$3
addr2line=$4
shift 4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "$*"; exit 1; }
. "$(dirname "$0")/skipped.sh"
command -v rpmbuild >/dev/null && command -v rpmlint >/dev/null ||
    fail "rpmbuild and rpmlint are needed (scripts/install-build-deps installs rpm and rpmlint)"

version=$(sed -n 's/^Version: *//p' "$build_dir/randfile-prebuilt.spec")
# 1, or 1.clang for a build that does not ship.
release=$(sed -n 's/^Release: *//p' "$build_dir/randfile-prebuilt.spec")
cmake --build "$build_dir" --target rpm >"$scratch/build.log" 2>&1 || { cat "$scratch/build.log"; fail "the rpm target failed"; }
package="$build_dir/rpm/randfile-$version-$release.$arch.rpm"
debuginfo="$build_dir/rpm/randfile-debuginfo-$version-$release.$arch.rpm"
for file in "$package" "$debuginfo"; do
    (cd "$build_dir/rpm" && sha256sum --quiet -c "$(basename "$file").sha256") ||
        fail "$(basename "$file") has no checksum file beside it that holds its checksum"
done
made=$(cd "$build_dir/rpm" && ls)
[ "$made" = "$(for file in "$package" "$debuginfo"; do basename "$file"; basename "$file.sha256"; done)" ] ||
    fail "rpm.sh made $made"
for rpm_file in "$package" "$debuginfo"; do
    [ "$(rpm -qp --qf '%{ARCH}' "$rpm_file")" = "$arch" ] || fail "$(basename "$rpm_file") is not for $arch"
done

# The files, with their modes and owners.
listing=$(rpm -qp --qf '[%{FILEMODES:perms} %{FILEUSERNAME}:%{FILEGROUPNAME} %{FILENAMES}\n]' "$package")
expected="-rwxr-xr-x root:root /usr/bin/randfile
-rw-r--r-- root:root /usr/share/doc/randfile/README.md
-rw-r--r-- root:root /usr/share/licenses/randfile/LICENSE
-rw-r--r-- root:root /usr/share/man/man1/randfile.1.gz"
[ "$(echo "$listing" | grep -v '^d')" = "$expected" ] || fail "the package holds: $listing"
rpm -qp --qf '%{LICENSE} %{URL}\n' "$package" | grep -q '^MIT https://' || fail "no licence or URL"
rpm -qp --changelog "$package" | grep -q -- "- $version-$release$" || fail "the changelog has no entry for $version"

# What the program needs, generated from the program itself.
mkdir "$scratch/root-files"
(cd "$scratch/root-files" && rpm2cpio "$package" | cpio -idm --quiet)
program="$scratch/root-files/usr/bin/randfile"
requires=$(rpm -qp --requires "$package" | grep -v '^rpmlib(')
case $arch in
armv7hl|i686) echo "$requires" | grep -q '(64bit)' && fail "a 32-bit package requires 64-bit libraries: $requires" ;;
*) [ -z "$(echo "$requires" | grep '^lib' | grep -v '(64bit)$')" ] || fail "64-bit requirements lack (64bit): $requires" ;;
esac
for needed in $(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p'); do
    echo "$requires" | grep -q -F "$needed(" || fail "the program needs $needed, which Requires lacks: $requires"
done

# The debug file, found by the packaged program's build ID, resolves the
# report's address.
build_id=$(LC_ALL=C readelf -n "$program" | sed -n 's/^ *Build ID: \([0-9a-f]*\)$/\1/p')
debug_path=/usr/lib/debug/.build-id/$(echo "$build_id" | cut -c1-2)/$(echo "$build_id" | cut -c3-).debug
debug_listing=$(rpm -qp --qf '[%{FILEMODES:perms} %{FILENAMES}\n]' "$debuginfo")
[ "$debug_listing" = "drwxr-xr-x /usr/lib/debug
drwxr-xr-x /usr/lib/debug/.build-id
drwxr-xr-x $(dirname "$debug_path")
-rw-r--r-- $debug_path" ] || fail "the debuginfo package holds $debug_listing, not $debug_path and its folders"
(cd "$scratch/root-files" && rpm2cpio "$debuginfo" | cpio -idm --quiet)
status=0
"$@" "$program" 3 M /dev/full >/dev/null 2>"$scratch/report" || status=$?
[ "$status" -eq 1 ] || fail "the packaged program ended with $status into /dev/full"
resolved=$(python3 "$source_dir/tests/e2e/reports.py" "$addr2line" "$scratch/root-files$debug_path" randfile \
    "$source_dir" <"$scratch/report") || fail "the report does not resolve: $resolved"
case $resolved in
"block-write "*) ;;
*) fail "the report resolves to $resolved, not the block write's check" ;;
esac

# rpmlint: nothing but the signature, which the project has no key for.
findings=$(rpmlint -c "$source_dir/packaging/rpmlint.toml" "$package" "$debuginfo" "$build_dir/randfile-prebuilt.spec" \
    "$build_dir/randfile.spec" 2>&1 |
    grep -E '^[^ ]+: [EW]: ' || true)
others=$(echo "$findings" | grep -v -E '^randfile(-debuginfo)?\.[a-z0-9_]+: E: no-signature$' || true)
[ -z "$others" ] || fail "rpmlint finds more than the missing signature: $findings"

# Installed into an empty root and erased again, where the machine runs it.
if [ -z "$*" ] && [ "$(uname -m)" = "$arch" ]; then
    root="$scratch/root"
    mkdir "$root"
    rpm --root "$root" --initdb
    # The folders a distribution's filesystem package owns, which this one
    # must not.
    mkdir -p "$root/usr/bin" "$root/usr/lib" "$root/usr/share/man/man1" "$root/usr/share/doc" "$root/usr/share/licenses"
    before=$(cd "$root" && find . | sort)
    rpm --root "$root" -i --nodeps "$package" "$debuginfo" || fail "rpm -i failed"
    for file in usr/bin/randfile usr/share/man/man1/randfile.1.gz; do
        [ -f "$root/$file" ] || fail "rpm -i did not install /$file"
    done
    [ "$(stat -c %a "$root/usr/bin/randfile")" = 755 ] || fail "/usr/bin/randfile has mode $(stat -c %a "$root/usr/bin/randfile")"
    verified=$(rpm --root "$root" -V --nodeps randfile) || fail "rpm -V finds: $verified"
    "$root/usr/bin/randfile" 3 M "$scratch/out.bin" >/dev/null || fail "the installed program failed"
    [ "$(wc -c <"$scratch/out.bin")" -eq 3145728 ] || fail "the installed program wrote $(wc -c <"$scratch/out.bin") bytes"
    rpm --root "$root" -e randfile randfile-debuginfo || fail "rpm -e failed"
    after=$(cd "$root" && find . | sort)
    [ "$before" = "$after" ] || fail "rpm -e left the root changed: $(echo "$before" "$after" | tr ' ' '\n' | sort | uniq -u)"
    echo "packaging_rpm: installed into an empty root, verified, run and erased"
else
    skipped "packaging_rpm: the install into an empty root needs a machine of its architecture, $arch"
fi
echo "packaging_rpm: $(basename "$package") and $(basename "$debuginfo") are right; the report's address is $resolved"
