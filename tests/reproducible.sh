#!/bin/sh
# reproducible.sh SOURCE_DIR [CMAKE_ARGUMENT...]: two builds of the same tree
# make byte-identical packages. They build in two folders of different
# names, at two times, under two umasks, time zones and locales, one from a
# checkout and one from an archive, and make the RPM packages under two host
# names. The packages are the .deb, the .ddeb, the RPM packages and the
# static archive on Linux, and the two zips for Windows (with the arguments
# of a Windows build). The time stamps are the date of the changelog's newest
# entry in both. On Linux, three clones of the source tree's commit, under
# umasks 022, 002 and 077 and with their files at three times, make
# byte-identical source packages.
#
# SPDX-FileCopyrightText: 2026 the randfile authors
# SPDX-License-Identifier: MIT
set -eu
source_dir=$(cd "$1" && pwd)
shift
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "$*"; exit 1; }
. "$(dirname "$0")/skipped.sh"
unset SOURCE_DATE_EPOCH

copy_tree() {
    mkdir -p "$2"
    (cd "$1" && find . \( -path ./build -o -path ./.git \) -prune -o -type f -print0 | xargs -0 cp --parents -t "$2")
}

# One snapshot of the tree for both builds, so that an edit made while they
# run cannot tell them apart.
snapshot="$scratch/snapshot"
copy_tree "$source_dir" "$snapshot"

# The host name is varied in a UTS namespace of the command's own: as root,
# or in a user namespace of its own where the machine allows it.
with_host_name() {
    name=$1
    shift
    if [ "$(id -u)" -eq 0 ]; then
        unshare --uts sh -c 'hostname "$0" && exec "$@"' "$name" "$@"
    else
        unshare --user --map-root-user --uts sh -c 'hostname "$0" && exec "$@"' "$name" "$@"
    fi
}

# build FOLDER GIT UMASK TZ LOCALE HOST [CMAKE_ARGUMENT...]: one build of the
# snapshot in FOLDER, as a checkout of the project when GIT is "git" and as an
# unpacked archive otherwise, under that umask, time zone and locale, with the
# RPM packages made on a machine of that host name.
build() {
    folder=$1 git=$2 mask=$3 zone=$4 locale=$5 host=$6
    shift 6
    copy_tree "$snapshot" "$folder/source"
    (
        umask "$mask"
        export TZ="$zone" LANG="$locale" LC_ALL="$locale"
        if [ "$git" = git ]; then
            # The copy is the checkout's work tree, so that its history stays
            # the checkout's own.
            GIT_DIR=$(git -C "$source_dir" rev-parse --absolute-git-dir 2>/dev/null || echo /nonexistent)
        else
            GIT_DIR=/nonexistent GIT_CEILING_DIRECTORIES=$(dirname "$folder")
            export GIT_CEILING_DIRECTORIES
        fi
        export GIT_DIR
        cmake -S "$folder/source" -B "$folder/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
              -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g" -DRANDFILE_TESTS=OFF "$@" >"$folder/configure.log" 2>&1 ||
            { cat "$folder/configure.log"; fail "configuring failed"; }
        unset GIT_DIR GIT_CEILING_DIRECTORIES
        cmake --build "$folder/build" -j 4 >"$folder/build.log" 2>&1 || { cat "$folder/build.log"; fail "building failed"; }
        (cd "$folder/build" && cpack -B "$folder/packages" >"$folder/cpack.log" 2>&1) ||
            { cat "$folder/cpack.log"; fail "cpack failed"; }
        cp "$folder"/build/*.tar.gz "$folder/packages/" 2>/dev/null || true
        if [ -f "$folder/build/randfile-prebuilt.spec" ]; then
            with_host_name "$host" cmake --build "$folder/build" --target rpm >"$folder/rpm.log" 2>&1 ||
                { cat "$folder/rpm.log"; fail "the RPM packages failed (or the host name could not be set)"; }
            cp "$folder"/build/rpm/*.rpm "$folder/packages/"
        fi
    )
}

# The variations reproducible-builds' own tests try, all at once: the build
# folder's name and depth, the time, the umask, the time zone, the locale,
# and a checkout against an unpacked archive.
# A variation that cannot be applied would leave both builds alike in it,
# and the test would pass without having tried it.
locale -a | grep -qix 'fr_FR.utf-\?8' ||
    fail "the locale fr_FR.UTF-8 is not installed, so the locale cannot vary (scripts/install-build-deps makes it)"
[ "$(TZ=Asia/Tokyo date +%z)" = "+0900" ] ||
    fail "the time zone Asia/Tokyo is not installed, so the time zone cannot vary (tzdata has it)"
first="$scratch/one"
second="$scratch/a-second-folder/with/another/depth"
build "$first" git 022 UTC C.UTF-8 first-host "$@"
sleep 2
build "$second" archive 002 Asia/Tokyo fr_FR.UTF-8 another-host "$@"

# The newest entry's trailer: " -- MAINTAINER  Fri, 18 Dec 2026 12:00:00 +0000".
epoch=$(date -u -d "$(sed -n 's/^ -- .*  \([A-Z][a-z][a-z], .*\)$/\1/p' "$source_dir/packaging/debian/changelog" | head -n 1)" +%s)
for folder in "$first" "$second"; do
    grep -q "Package time stamps: $epoch " "$folder/configure.log" ||
        fail "the time stamps are not the changelog's, $epoch: $(grep 'time stamps' "$folder/configure.log")"
done

packages=$(cd "$first/packages" && ls *.deb *.ddeb *.rpm *.tar.gz *.zip 2>/dev/null || true)
[ -n "$packages" ] || fail "the builds made no packages"
for package in $packages; do
    cmp "$first/packages/$package" "$second/packages/$package" || fail "$package differs between the two builds"
done

echo "reproducible:" $packages "are byte-identical in two builds"

# The source packages come from the commit alone, so the clones differ in
# everything but the commit.
[ -z "$*" ] || exit 0
if ! git -C "$source_dir" rev-parse --verify -q HEAD >/dev/null; then
    skipped "reproducible: the source packages need a git checkout, and $source_dir is none"
    exit 0
fi
for mask in 022 002 077; do
    clone="$scratch/clone-$mask"
    (
        umask "$mask"
        git clone -q "$source_dir" "$clone"
        find "$clone" -path "$clone/.git" -prune -o -exec touch -h -d "@$((1700000000 + ${mask#0} * 86400))" {} +
        cmake -S "$clone" -B "$clone/build" -DRANDFILE_TESTS=OFF >"$clone/configure.log" 2>&1 ||
            { cat "$clone/configure.log"; fail "configuring the clone failed"; }
        cmake --build "$clone/build" --target source-packages >"$clone/source-packages.log" 2>&1 ||
            { cat "$clone/source-packages.log"; fail "the source packages failed"; }
    )
done
sources=$(cd "$scratch/clone-022/build/source-packages" && ls)
[ "$(echo "$sources" | wc -l)" -eq 7 ] || fail "the source packages are not seven files: $sources"
for package in $sources; do
    for mask in 002 077; do
        cmp "$scratch/clone-022/build/source-packages/$package" "$scratch/clone-$mask/build/source-packages/$package" ||
            fail "$package differs between the clones under umask 022 and $mask"
    done
done
echo "reproducible:" $sources "are byte-identical from three clones"
