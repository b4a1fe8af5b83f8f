#!/bin/sh
# static_archive.sh BUILD_DIR ARCHIVE [EMULATOR...]: ARCHIVE.tar.gz, made by
# the build, holds one folder with the statically linked program, its manual
# page and the licence, every member owned by root and stamped with one time,
# with its checksum file beside it. THIRD-PARTY names the versions of GCC
# and the C library that built the program. The program needs no C library
# and no dynamic loader, carries the hardening of the packaged one, and
# writes exact files; a program built for another architecture runs under
# EMULATOR. On this machine's own architecture, and
# as root, it also runs in an empty root: no C library, no /dev, no /proc.
#
# SPDX-FileCopyrightText: 2026 the randfile authors
# SPDX-License-Identifier: MIT
set -eu
build_dir=$1
archive=$2
shift 2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "$*"; exit 1; }
. "$(dirname "$0")/skipped.sh"
totals=$(printf '1048576\r2097152\r3000000\r')

folder=$(basename "$archive")
(cd "$build_dir" && sha256sum --quiet -c "$archive.tar.gz.sha256") ||
    fail "$archive.tar.gz has no checksum file beside it that holds its checksum"
listing=$(tar -tvzf "$build_dir/$archive.tar.gz")
names=$(echo "$listing" | awk '{ print $6 }' | tr '\n' ' ')
test "$names" = "$folder/ $folder/LICENSE $folder/THIRD-PARTY $folder/randfile $folder/randfile.1 " ||
    fail "$archive.tar.gz holds $names"
test "$(echo "$listing" | awk '{ print $2 }' | sort -u)" = "0/0" || fail "members not owned by root: $listing"
test "$(echo "$listing" | awk '{ print $4, $5 }' | sort -u | wc -l)" -eq 1 || fail "members of different times: $listing"
tar -xzf "$build_dir/$archive.tar.gz" -C "$scratch"
program="$scratch/$folder/randfile"
grep -q '^\.TH RANDFILE 1' "$scratch/$folder/randfile.1" || fail "randfile.1 is not the manual page"
notice=$(tr '\n' ' ' <"$scratch/$folder/THIRD-PARTY")
case $notice in *"GNU Lesser General Public"*) ;; *) fail "THIRD-PARTY does not name the C library's licence" ;; esac
# The versions the notice names are those of the toolchain that built the
# program: GCC's as the unstripped program records it, "GCC: (Debian
# 12.2.0-14+deb12u1) 12.2.0", and on this machine's own architecture the C
# library's as the machine gives it.
compiled_by=$(readelf -p .comment "$build_dir/static/randfile" | sed -n 's/.*GCC: (\(.*\)) \(.*\)$/\1 \2/p' | head -n 1)
gcc_release=${compiled_by##* }
case $notice in *"of GCC, release $gcc_release "*) ;; *) fail "THIRD-PARTY does not name GCC $gcc_release: $notice" ;; esac
if [ -z "$*" ]; then
    # A cross compiler's runtime comes from a source package of its own.
    case $compiled_by in
    Debian\ *)
        gcc_debian=$(echo "$compiled_by" | cut -d' ' -f2)
        case $notice in *" $gcc_debian)"*) ;; *) fail "THIRD-PARTY does not name GCC's Debian version $gcc_debian" ;; esac ;;
    esac
    libc_release=$(getconf GNU_LIBC_VERSION | cut -d' ' -f2)
    case $notice in *"C Library, release $libc_release "*) ;; *) fail "THIRD-PARTY does not name glibc $libc_release: $notice" ;; esac
    if libc_debian=$(dpkg-query -W -f '${Version}' libc6-dev 2>/dev/null); then
        case $notice in *"glibc $libc_debian)"*) ;; *) fail "THIRD-PARTY does not name glibc $libc_debian: $notice" ;; esac
    fi
fi
case $notice in *@*) fail "THIRD-PARTY has a word the build did not fill in: $notice" ;; esac

readelf -l "$program" | grep -q INTERP && fail "the static program names a dynamic loader"
readelf -d "$program" | grep -q NEEDED && fail "the static program needs a shared library"
readelf -l "$program" | grep -q GNU_RELRO || fail "the static program has no RELRO segment"
readelf -S "$program" | grep -q ' \.comment ' && fail "the static program has a .comment section"
if [ -z "$*" ] && [ "$(uname -m)" = x86_64 ]; then
    readelf -h "$program" | grep -q 'DYN (' || fail "the static program is not position-independent"
    readelf -d "$program" | grep -q -E '\(FLAGS(_1)?\).* NOW' || fail "the static program is not bound at start"
fi
# The C library has a stack protector of its own, so the program's imports
# cannot show the tool's; the build's record of its options can.
"$(dirname "$0")/hardening_flags.py" "$build_dir" >/dev/null || fail "the static program's own code is not hardened"

"$@" "$program" 3000000 B "$scratch/out.bin" >"$scratch/totals"
test "$(wc -c <"$scratch/out.bin")" -eq 3000000 || fail "the static program wrote $(wc -c <"$scratch/out.bin") bytes"
test "$(cat "$scratch/totals")" = "$totals" || fail "the static program printed $(od -c "$scratch/totals")"

if [ -n "$*" ]; then
    echo "static archive: $archive.tar.gz holds the program, its page and licence, and the program runs"
    skipped "static_archive: the runs in an empty root need the machine's own architecture"
    exit 0
fi
if [ "$(id -u)" -ne 0 ] || [ "${RANDFILE_PRIVILEGED_TESTS:-}" != 1 ] || ! command -v chroot >/dev/null; then
    echo "static archive: an empty root needs root, chroot and RANDFILE_PRIVILEGED_TESTS=1; the runs in it were skipped"
    exit 77
fi
root="$scratch/empty-root"
mkdir "$root"
cp "$program" "$root/randfile"
for name in one two; do
    chroot "$root" /randfile 3000000 B "/$name.bin" >"$scratch/totals" ||
        fail "in an empty root the static program ended with status $?"
    test "$(cat "$scratch/totals")" = "$totals" || fail "in an empty root it printed $(od -c "$scratch/totals")"
    test "$(wc -c <"$root/$name.bin")" -eq 3000000 || fail "in an empty root it wrote $(wc -c <"$root/$name.bin") bytes"
done
cmp -s "$root/one.bin" "$root/two.bin" && fail "two runs in an empty root wrote the same bytes"
status=0
chroot "$root" /randfile 5 K /no/such/folder/out.bin >"$scratch/totals" 2>&1 || status=$?
test "$status" -eq 2 || fail "in an empty root a path that cannot be created ended with status $status"
test ! -s "$scratch/totals" || fail "in an empty root a path that cannot be created printed $(cat "$scratch/totals")"
test "$(ls "$root" | tr '\n' ' ')" = "one.bin randfile two.bin " || fail "the empty root holds $(ls "$root")"
echo "static archive: $archive.tar.gz holds the program, its page and licence; in an empty root it writes exact, different files"
