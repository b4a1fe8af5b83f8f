#!/bin/sh
# packaging.sh SOURCE_DIR BUILD_DIR: the manual page renders without a
# warning, `cmake --install` puts the program and its page in place, and
# CPack makes a .deb that holds both.
set -eu
source_dir=$1
build_dir=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

warnings=$(groff -man -Tutf8 -ww -z "$source_dir/man/randfile.1" 2>&1)
if [ -n "$warnings" ]; then
    echo "randfile.1 renders with warnings:"; echo "$warnings"; exit 1
fi

cmake --install "$build_dir" --prefix "$scratch/prefix" >/dev/null
test -x "$scratch/prefix/bin/randfile"
test -f "$scratch/prefix/share/man/man1/randfile.1"
"$scratch/prefix/bin/randfile" 3 K "$scratch/installed.bin" >/dev/null
test "$(wc -c <"$scratch/installed.bin")" -eq 3072

(cd "$scratch" && cpack --config "$build_dir/CPackConfig.cmake" -B "$scratch/package" >/dev/null)
deb=$(ls "$scratch"/package/randfile_*.deb)
contents=$(dpkg-deb -c "$deb")
echo "$contents" | grep -q ' ./usr/bin/randfile$'
echo "$contents" | grep -q ' ./usr/share/man/man1/randfile.1'
dpkg-deb -f "$deb" Depends | grep -q libc6
echo "packaging: page, install and $(basename "$deb") are right"
