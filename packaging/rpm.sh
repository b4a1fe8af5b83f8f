#!/bin/sh
# rpm.sh BUILD_DIR ARCH OBJCOPY READELF PROGRAM EPOCH OUT_DIR PACKAGER: makes
# randfile-VERSION-RELEASE.ARCH.rpm and its -debuginfo package in OUT_DIR. They
# hold the program and the compressed manual page a build folder holds, and the
# licence and README of the source tree, with the spec file the build made
# there (BUILD_DIR/randfile-prebuilt.spec). The program is stripped, and its
# debug file made, by the build's own OBJCOPY, which reads the target's
# architecture; every time stamp is EPOCH and the build host a fixed name, so
# that two builds make the same bytes. PACKAGER is named in the packages, as a
# build system sets it, rather than in the spec file. Each package has its
# checksum file beside it.
#
# SPDX-FileCopyrightText: 2026 the randfile authors
# SPDX-License-Identifier: MIT
set -eu
build_dir=$1 arch=$2 objcopy=$3 readelf=$4 program=$5 epoch=$6 out_dir=$7 packager=$8
source_dir=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

stage="$build_dir/rpm-stage"
rm -rf "$stage"
mkdir -p "$stage" "$out_dir"
rm -f "$out_dir"/randfile-*.rpm "$out_dir"/randfile-*.rpm.sha256
"$objcopy" --only-keep-debug --compress-debug-sections "$program" "$stage/randfile.debug"
"$objcopy" --strip-all --remove-section=.comment "$program" "$stage/randfile"
# In the C locale, since readelf translates the words matched here.
build_id=$(LC_ALL=C "$readelf" -n "$program" | sed -n 's/^ *Build ID: \([0-9a-f]*\)$/\1/p')
[ -n "$build_id" ] || { echo "rpm.sh: $program has no build ID" >&2; exit 1; }
id_dir=$(echo "$build_id" | cut -c1-2)
id_rest=$(echo "$build_id" | cut -c3-)

SOURCE_DATE_EPOCH=$epoch TZ=UTC LC_ALL=C rpmbuild -bb --quiet --target "$arch-linux" \
    --define "prebuilt $build_dir" --define "source_tree $source_dir" \
    --define "debug_file /usr/lib/debug/.build-id/$id_dir/$id_rest.debug" --define "packager $packager" \
    --define "_topdir $scratch" --define "_builddir $scratch/build" --define "_rpmdir $out_dir" \
    --define "_build_name_fmt %%{NAME}-%%{VERSION}-%%{RELEASE}.%%{ARCH}.rpm" \
    --define "_buildhost randfile.build" --define "use_source_date_epoch_as_buildtime 1" \
    --define "clamp_mtime_to_source_date_epoch 1" --define "_build_id_links none" \
    "$build_dir/randfile-prebuilt.spec" >"$scratch/rpmbuild.log" 2>&1 ||
    { cat "$scratch/rpmbuild.log" >&2; echo "rpm.sh: rpmbuild failed" >&2; exit 1; }
# A checksum file beside each package.
(cd "$out_dir" && for package in *.rpm; do sha256sum "$package" >"$package.sha256"; done)
