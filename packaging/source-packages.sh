#!/bin/sh
# source-packages.sh SOURCE_DIR BUILD_DIR OUT_DIR VERSION EPOCH: makes in
# OUT_DIR, from the tree git archive gives for SOURCE_DIR's current commit,
# the packages a distribution builds from. The release archive is
# randfile-VERSION.tar.gz, with the spec file the build made
# (BUILD_DIR/randfile.spec) at its top, for rpmbuild -ta. Debian names the
# same archive randfile_VERSION.orig.tar.gz. The Debian source package is
# that archive, randfile_VERSION-1.debian.tar.xz (packaging/debian as it
# stands) and randfile_VERSION-1.dsc. The source RPM is
# randfile-VERSION-1.src.rpm. Every time stamp is EPOCH, and they are the same
# bytes from any clone of the commit. The archive and the source RPM have
# their checksum files beside them.
#
# SPDX-FileCopyrightText: 2026 the randfile authors
# SPDX-License-Identifier: MIT
set -eu
# Every file made here takes its mode from this, not from the caller's umask.
umask 022
source_dir=$1 build_dir=$2 out_dir=$3 version=$4 epoch=$5
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
git -C "$source_dir" rev-parse --verify -q HEAD >/dev/null ||
    { echo "source-packages: $source_dir is not a git checkout with a commit to archive" >&2; exit 1; }

rm -rf "$out_dir"
mkdir -p "$out_dir"
archive=randfile-$version.tar.gz
# Git's own default would be 002; the caller's configuration must not choose.
git -C "$source_dir" -c tar.umask=022 archive --format=tar --prefix="randfile-$version/" \
    --add-file="$build_dir/randfile.spec" HEAD |
    gzip -9n >"$out_dir/$archive"
cp "$out_dir/$archive" "$out_dir/randfile_$version.orig.tar.gz"

cp "$out_dir/randfile_$version.orig.tar.gz" "$scratch/"
tar -xzf "$out_dir/$archive" -C "$scratch"
tree="$scratch/randfile-$version"
cp -R "$tree/packaging/debian" "$tree/debian"
# The packaging's modes are those Git records, and its times the epoch,
# whoever unpacked it and whenever.
chmod -R u=rwX,go=rX "$tree/debian"
find "$tree/debian" -exec touch -h -d "@$epoch" {} +
(cd "$scratch" && SOURCE_DATE_EPOCH=$epoch dpkg-source -b "randfile-$version" >dpkg-source.log 2>&1) ||
    { cat "$scratch/dpkg-source.log" >&2; echo "source-packages: dpkg-source failed" >&2; exit 1; }
mv "$scratch/randfile_$version-1.dsc" "$scratch/randfile_$version-1.debian.tar.xz" "$out_dir/"

# The source RPM keeps the spec as rpmbuild expanded it, paths included: the
# folders are named relative to one made here, so that no path of this
# machine's gets in, and the files' times are the epoch.
mkdir -p "$scratch/rpm/SOURCES" "$scratch/rpm/SPECS"
cp "$out_dir/$archive" "$scratch/rpm/SOURCES/"
cp "$tree/randfile.spec" "$scratch/rpm/SPECS/"
(cd "$scratch/rpm" && SOURCE_DATE_EPOCH=$epoch TZ=UTC LC_ALL=C rpmbuild -bs --nodeps --quiet --define "dist %{nil}" \
    --define "_topdir ." --define "_sourcedir SOURCES" --define "_builddir BUILD" --define "_srcrpmdir $out_dir" \
    --define "_buildhost randfile.build" --define "use_source_date_epoch_as_buildtime 1" \
    --define "clamp_mtime_to_source_date_epoch 1" SPECS/randfile.spec) >"$scratch/rpmbuild.log" 2>&1 ||
    { cat "$scratch/rpmbuild.log" >&2; echo "source-packages: rpmbuild -bs failed" >&2; exit 1; }
# A checksum file beside the release archive and the source RPM; the .dsc
# holds the Debian source package's own.
(cd "$out_dir" && for package in "$archive" "randfile-$version-1.src.rpm"; do
    sha256sum "$package" >"$package.sha256"
done)
ls "$out_dir"
