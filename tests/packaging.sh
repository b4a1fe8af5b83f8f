#!/bin/sh
# packaging.sh BUILD_DIR ARCHITECTURE [EMULATOR...]: the manual
# page renders without a warning, `cmake --install` puts the program and its
# page in place, CPack makes a .deb for Debian's ARCHITECTURE (arm64, say)
# that holds them with the changelog and copyright file, and lintian, when it
# is installed, finds no error in it but the placeholder maintainer address,
# which whoever publishes the package replaces. A program built for another
# architecture runs under EMULATOR.
set -eu
build_dir=$1
architecture=$2
shift 2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

warnings=$(groff -man -Tutf8 -ww -z "$build_dir/randfile.1" 2>&1)
if [ -n "$warnings" ]; then
    echo "randfile.1 renders with warnings:"; echo "$warnings"; exit 1
fi

cmake --install "$build_dir" --prefix "$scratch/prefix" >/dev/null
test -x "$scratch/prefix/bin/randfile"
gzip -t "$scratch/prefix/share/man/man1/randfile.1.gz"
"$@" "$scratch/prefix/bin/randfile" 3 K "$scratch/installed.bin" >/dev/null
test "$(wc -c <"$scratch/installed.bin")" -eq 3072

(cd "$scratch" && cpack --config "$build_dir/CPackConfig.cmake" -B "$scratch/package" >/dev/null)
deb=$(ls "$scratch"/package/randfile_*.deb)
contents=$(dpkg-deb -c "$deb")
for file in ./usr/bin/randfile ./usr/share/man/man1/randfile.1.gz ./usr/share/doc/randfile/changelog.gz \
            ./usr/share/doc/randfile/copyright; do
    echo "$contents" | grep -q " $file\$" || { echo "$(basename "$deb") lacks $file"; exit 1; }
done
dpkg-deb -f "$deb" Depends | grep -q '^libc6 (>= [0-9.]*)$'
zcat "$scratch/prefix/share/man/man1/randfile.1.gz" | grep -q "^\.TH RANDFILE 1 .* \"randfile $(dpkg-deb -f "$deb" Version)\"" ||
    { echo "the manual page does not name version $(dpkg-deb -f "$deb" Version)"; exit 1; }
test "$(dpkg-deb -f "$deb" Architecture)" = "$architecture" ||
    { echo "$(basename "$deb") is for $(dpkg-deb -f "$deb" Architecture), not $architecture"; exit 1; }
test "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 1

if command -v lintian >/dev/null; then
    # lintian warns when it runs as root; that is no finding about the package.
    findings=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v '^running with root privileges' || true)
    errors=$(echo "$findings" | grep '^E: ' | grep -v ' bogus-mail-host' || true)
    if [ -n "$errors" ]; then
        echo "lintian finds errors in $(basename "$deb"):"; echo "$findings"; exit 1
    fi
    echo "lintian: ${findings:-no findings}"
else
    echo "lintian is not installed: the package's policy checks were not run"
fi
echo "packaging: page, install and $(basename "$deb") are right"
