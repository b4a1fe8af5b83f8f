#!/bin/sh
# source-packages.sh SOURCE_DIR BUILD_DIR OUT_DIR VERSION EPOCH: makes in
# OUT_DIR, from the tree git archive gives for SOURCE_DIR's current commit,
# the packages a distribution builds from. The release archive is
# randfile-VERSION.tar.gz, with the spec file the build made
# (BUILD_DIR/randfile.spec) at its top, for rpmbuild -ta. Debian names the
# same archive randfile_VERSION.orig.tar.gz. The Debian source package is
# that archive, randfile_VERSION-1.debian.tar.xz (packaging/debian as it
# stands) and randfile_VERSION-1.dsc. The source RPM is
# randfile-VERSION-1.src.rpm. Every time stamp is EPOCH.
set -eu
source_dir=$1 build_dir=$2 out_dir=$3 version=$4 epoch=$5
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
git -C "$source_dir" rev-parse --verify -q HEAD >/dev/null ||
    { echo "source-packages: $source_dir is not a git checkout with a commit to archive" >&2; exit 1; }

rm -rf "$out_dir"
mkdir -p "$out_dir"
archive=randfile-$version.tar.gz
git -C "$source_dir" archive --format=tar --prefix="randfile-$version/" --add-file="$build_dir/randfile.spec" HEAD |
    gzip -9n >"$out_dir/$archive"
cp "$out_dir/$archive" "$out_dir/randfile_$version.orig.tar.gz"

cp "$out_dir/randfile_$version.orig.tar.gz" "$scratch/"
tar -xzf "$out_dir/$archive" -C "$scratch"
tree="$scratch/randfile-$version"
cp -R "$tree/packaging/debian" "$tree/debian"
(cd "$scratch" && SOURCE_DATE_EPOCH=$epoch dpkg-source -b "randfile-$version" >dpkg-source.log 2>&1) ||
    { cat "$scratch/dpkg-source.log" >&2; echo "source-packages: dpkg-source failed" >&2; exit 1; }
mv "$scratch/randfile_$version-1.dsc" "$scratch/randfile_$version-1.debian.tar.xz" "$out_dir/"

SOURCE_DATE_EPOCH=$epoch TZ=UTC LC_ALL=C rpmbuild -ts --nodeps --quiet --define "dist %{nil}" \
    --define "_topdir $scratch/rpm" --define "_srcrpmdir $out_dir" --define "_buildhost randfile.build" \
    --define "use_source_date_epoch_as_buildtime 1" "$out_dir/$archive" >"$scratch/rpmbuild.log" 2>&1 ||
    { cat "$scratch/rpmbuild.log" >&2; echo "source-packages: rpmbuild -ts failed" >&2; exit 1; }
ls "$out_dir"
