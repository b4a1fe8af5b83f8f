#!/bin/sh
# rpm_source_build.sh SOURCE_DIR BUILD_DIR: the build's source-packages
# target makes, from the commit's tree, the release archive with the spec
# file at its top, the Debian source package and the source RPM. The archive
# and the source RPM have their checksum files beside them. And
# `rpmbuild -ta` on that archive, with the macros of an RPM distribution
# (tests/rpm-distribution.macros), builds as a distribution's root would.
# That is a verbose build that runs the unit tests and the black-box runs,
# with no static program. randfile-VERSION-1.fc41.ARCH.rpm holds just what
# the spec names, and its -debugsource package the sources of the debug
# information.
#
# SPDX-FileCopyrightText: 2026 the randfile authors
# SPDX-License-Identifier: MIT
set -eu
source_dir=$1
build_dir=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "$*"; exit 1; }
for tool in rpmbuild debugedit eu-strip git; do
    command -v "$tool" >/dev/null || fail "$tool is needed (scripts/install-build-deps installs rpm, debugedit, elfutils and git)"
done
version=$(sed -n 's/^Version: *//p' "$build_dir/randfile.spec")
arch=$(rpm --eval '%{_arch}')

cmake --build "$build_dir" --target source-packages >"$scratch/source-packages.log" 2>&1 ||
    { cat "$scratch/source-packages.log"; fail "the source-packages target failed"; }
out="$build_dir/source-packages"
made=$(cd "$out" && ls)
expected="randfile-$version-1.src.rpm
randfile-$version-1.src.rpm.sha256
randfile-$version.tar.gz
randfile-$version.tar.gz.sha256
randfile_$version-1.debian.tar.xz
randfile_$version-1.dsc
randfile_$version.orig.tar.gz"
[ "$made" = "$expected" ] || fail "source-packages made: $made"
(cd "$out" && sha256sum --quiet -c "randfile-$version-1.src.rpm.sha256" "randfile-$version.tar.gz.sha256") ||
    fail "a source package's checksum file does not hold its checksum"
cmp -s "$out/randfile-$version.tar.gz" "$out/randfile_$version.orig.tar.gz" ||
    fail "the Debian original archive is not the release archive"

# The commit's files, and the ready spec file at the top.
listed=$(tar -tzf "$out/randfile-$version.tar.gz" | grep -v '/$' | sort)
committed=$( (git -C "$source_dir" ls-tree -r --name-only HEAD; echo randfile.spec) | sed "s|^|randfile-$version/|" | sort)
[ "$listed" = "$committed" ] ||
    fail "the release archive differs from the commit's tree: $(printf '%s\n%s\n' "$listed" "$committed" | sort | uniq -u)"
tar -xOzf "$out/randfile-$version.tar.gz" "randfile-$version/randfile.spec" | cmp -s - "$build_dir/randfile.spec" ||
    fail "the archive's spec file is not the build's"
grep -q '^Format: 3.0 (quilt)$' "$out/randfile_$version-1.dsc" || fail "the .dsc is not of format 3.0 (quilt)"
[ "$(rpm -qp --qf '%{NAME}-%{VERSION}-%{RELEASE}' "$out/randfile-$version-1.src.rpm" 2>/dev/null)" = "randfile-$version-1" ] ||
    fail "the source RPM is $(rpm -qp "$out/randfile-$version-1.src.rpm" 2>&1)"

# As a distribution builds it: Build-Requires are the root's business.
top="$scratch/top"
status=0
rpmbuild -ta --nodeps --noclean --load "$source_dir/tests/rpm-distribution.macros" --define "_topdir $top" \
    "$out/randfile-$version.tar.gz" >"$scratch/rpmbuild.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || { tail -40 "$scratch/rpmbuild.log"; fail "rpmbuild -ta failed with status $status"; }
log=$scratch/rpmbuild.log
grep -q -- '-c .*/tool/WriteLoop\.cpp$' "$log" || fail "the build log shows no compiler command line"
grep -E -q 'static-pie|randfile_static' "$log" &&
    fail "the distribution's build links the static program: $(grep -E 'static-pie|randfile_static' "$log" | head -3)"
grep -q '^100% tests passed, 0 tests failed out of 5$' "$log" ||
    fail "%check did not pass the four unit tests and the black-box runs: $(grep 'tests passed' "$log")"

rpms="$top/RPMS/$arch"
package="$rpms/randfile-$version-1.fc41.$arch.rpm"
for file in "$package" "$rpms/randfile-debuginfo-$version-1.fc41.$arch.rpm" \
            "$rpms/randfile-debugsource-$version-1.fc41.$arch.rpm"; do
    [ -f "$file" ] || fail "rpmbuild -ta made no $(basename "$file"): $(ls "$rpms")"
done
listing=$(rpm -qpl "$package" 2>/dev/null | grep -v '^/usr/lib/\.build-id')
[ "$listing" = "/usr/bin/randfile
/usr/share/doc/randfile
/usr/share/doc/randfile/README.md
/usr/share/licenses/randfile
/usr/share/licenses/randfile/LICENSE
/usr/share/man/man1/randfile.1.gz" ] || fail "the package holds: $listing"

# The debug information names sources that the build folder holds, and
# the -debugsource package carries them.
tree="$top/BUILD/randfile-$version"
program=$(find "$tree" -path '*-build/randfile' -type f)
[ -n "$program" ] || fail "no program in the build folder"
[ ! -e "$(dirname "$program")/static" ] || fail "the distribution's build made the static program"
# As find-debuginfo asks, on a copy, since debugedit rewrites what it reads:
# the sources under the build folder, named from there.
cp "$program" "$scratch/program"
debugedit -b "$top/BUILD" -d /usr/src/debug -l "$scratch/sources" "$scratch/program"
sources=$(tr '\0' '\n' <"$scratch/sources" | grep -v '/$' | sort -u)
echo "$sources" | grep -q "^randfile-$version/tool/WriteLoop\.cpp$" || fail "debugedit lists no tool/WriteLoop.cpp: $sources"
for source in $sources; do
    [ -f "$top/BUILD/$source" ] || fail "debugedit lists $source, which the build folder lacks"
done
rpm -qpl "$rpms/randfile-debugsource-$version-1.fc41.$arch.rpm" 2>/dev/null | grep -q '/tool/WriteLoop\.cpp$' ||
    fail "the -debugsource package lacks tool/WriteLoop.cpp"
# An RPM distribution's root has no dpkg: configuring still names the
# architecture as Debian does.
mkdir "$scratch/no-dpkg"
printf '#!/bin/sh\nexit 127\n' >"$scratch/no-dpkg/dpkg"
chmod +x "$scratch/no-dpkg/dpkg"
PATH="$scratch/no-dpkg:$PATH" cmake -S "$source_dir" -B "$scratch/configured" -DRANDFILE_TESTS=OFF >"$scratch/configure.log" 2>&1 ||
    { cat "$scratch/configure.log"; fail "configuring without dpkg failed"; }
grep -q "randfile-$version-linux-$(dpkg --print-architecture)\.tar\.gz" "$scratch/configured/CMakeFiles/static_archive.dir/build.make" ||
    fail "without dpkg, the static archive is not named for $(dpkg --print-architecture)"
# Nor on a processor the table of architectures does not know: the kernel's
# name stands in, with a warning.
real_uname=$(command -v uname)
printf '#!/bin/sh
[ "$1" = -m ] && { echo loongarch64; exit 0; }
exec %s "$@"
' "$real_uname" >"$scratch/no-dpkg/uname"
chmod +x "$scratch/no-dpkg/uname"
PATH="$scratch/no-dpkg:$PATH" cmake -S "$source_dir" -B "$scratch/loongarch64" -DRANDFILE_TESTS=OFF \
    >"$scratch/configure-loongarch64.log" 2>&1 ||
    { cat "$scratch/configure-loongarch64.log"; fail "configuring without dpkg on loongarch64 failed"; }
grep -q "no Debian name known for the processor loongarch64" "$scratch/configure-loongarch64.log" ||
    fail "configuring on loongarch64 gave no warning: $(cat "$scratch/configure-loongarch64.log")"
grep -q "randfile-$version-linux-loongarch64\.tar\.gz" "$scratch/loongarch64/CMakeFiles/static_archive.dir/build.make" ||
    fail "on loongarch64 the static archive is not named for it"

# The release archive is the commit's alone: another maintainer, flavour,
# build folder, umask and time give the same bytes.
(umask 077 && SOURCE_DATE_EPOCH=1234567890 cmake -S "$source_dir" -B "$scratch/other" -DRANDFILE_TESTS=OFF \
    -DRANDFILE_MAINTAINER="Somebody Else <else@example.org>" -DRANDFILE_PACKAGE_FLAVOUR=clang \
    >"$scratch/configure-other.log" 2>&1 && cmake --build "$scratch/other" --target source-packages \
    >"$scratch/source-packages-other.log" 2>&1) ||
    { cat "$scratch/configure-other.log" "$scratch/source-packages-other.log"; fail "the other build's source packages failed"; }
cmp "$out/randfile-$version.tar.gz" "$scratch/other/source-packages/randfile-$version.tar.gz" ||
    fail "another maintainer, flavour, folder, umask and time give another release archive"

echo "rpm_source_build: the source packages, and $(basename "$package") with its -debuginfo and -debugsource packages; $(echo "$sources" | wc -l) sources mapped"
