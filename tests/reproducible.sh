#!/bin/sh
# reproducible.sh SOURCE_DIR [CMAKE_ARGUMENT...]: two builds of the same tree,
# in two folders of different names and at two times, make byte-identical
# packages: the .deb, the .ddeb and the static archive on Linux, the two zips
# for Windows (with the arguments of a Windows build). The time stamps are
# the date of the changelog's newest entry, in a git checkout and outside one.
set -eu
source_dir=$(cd "$1" && pwd)
shift
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "$*"; exit 1; }
unset SOURCE_DATE_EPOCH

copy_tree() {
    mkdir -p "$2"
    (cd "$1" && find . \( -path ./build -o -path ./.git \) -prune -o -type f -print0 | xargs -0 cp --parents -t "$2")
}

# One snapshot of the tree for both builds, so that an edit made while they
# run cannot tell them apart.
snapshot="$scratch/snapshot"
copy_tree "$source_dir" "$snapshot"

build() {
    folder=$1
    shift
    copy_tree "$snapshot" "$folder/source"
    # The copy is the checkout's work tree, so that its history stays the
    # checkout's own.
    GIT_DIR=$(git -C "$source_dir" rev-parse --absolute-git-dir 2>/dev/null || echo /nonexistent)
    export GIT_DIR
    cmake -S "$folder/source" -B "$folder/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g" \
          -DRANDFILE_TESTS=OFF "$@" >"$folder/configure.log" 2>&1 || { cat "$folder/configure.log"; fail "configuring failed"; }
    unset GIT_DIR
    cmake --build "$folder/build" -j 4 >"$folder/build.log" 2>&1 || { cat "$folder/build.log"; fail "building failed"; }
    (cd "$folder/build" && cpack -B "$folder/packages" >"$folder/cpack.log" 2>&1) || { cat "$folder/cpack.log"; fail "cpack failed"; }
    cp "$folder"/build/*.tar.gz "$folder/packages/" 2>/dev/null || true
}

first="$scratch/one"
second="$scratch/a-second-folder/with/another/depth"
build "$first" "$@"
sleep 2
build "$second" "$@"

# The newest entry's trailer: " -- MAINTAINER  Fri, 18 Dec 2026 12:00:00 +0000".
epoch=$(date -u -d "$(sed -n 's/^ -- .*  \([A-Z][a-z][a-z], .*\)$/\1/p' "$source_dir/packaging/changelog.in" | head -n 1)" +%s)
grep -q "Package time stamps: $epoch " "$first/configure.log" ||
    fail "the time stamps are not the changelog's, $epoch: $(grep 'time stamps' "$first/configure.log")"

packages=$(cd "$first/packages" && ls *.deb *.ddeb *.tar.gz *.zip 2>/dev/null || true)
[ -n "$packages" ] || fail "the builds made no packages"
for package in $packages; do
    cmp "$first/packages/$package" "$second/packages/$package" || fail "$package differs between the two builds"
done

# A release tarball, with no git around it: the same date.
copy_tree "$snapshot" "$scratch/tarball"
GIT_DIR=/nonexistent GIT_CEILING_DIRECTORIES="$scratch" cmake -S "$scratch/tarball" -B "$scratch/tarball-build" \
    -DRANDFILE_TESTS=OFF "$@" >"$scratch/tarball.log" 2>&1 || { cat "$scratch/tarball.log"; fail "configuring failed"; }
grep -q "Package time stamps: $epoch " "$scratch/tarball.log" ||
    fail "outside git, the time stamps are not the changelog's: $(grep 'time stamps' "$scratch/tarball.log")"
echo "reproducible:" $packages "are byte-identical in two builds"
