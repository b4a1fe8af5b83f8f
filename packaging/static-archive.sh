#!/bin/sh
# static-archive.sh ARCHIVE EPOCH OBJCOPY PROGRAM PAGE LICENCE NOTICE: makes
# ARCHIVE.tar.gz, one folder named after the archive that holds the
# statically linked program, stripped, its manual page, the licence, and
# the NOTICE of what else the program carries, as THIRD-PARTY.
# Every member has the time EPOCH, root's ownership and fixed modes, and in
# name order, so that two builds of one commit make the same bytes.
# ARCHIVE.tar.gz.sha256 beside it holds its checksum.
#
# SPDX-FileCopyrightText: 2026 the randfile authors
# SPDX-License-Identifier: MIT
set -eu
archive=$1 epoch=$2 objcopy=$3 program=$4 page=$5 licence=$6 notice=$7
folder=$(basename "$archive")
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

mkdir "$stage/$folder"
"$objcopy" --strip-all --remove-section=.comment "$program" "$stage/$folder/randfile"
cp "$page" "$licence" "$stage/$folder/"
cp "$notice" "$stage/$folder/THIRD-PARTY"
chmod 755 "$stage/$folder" "$stage/$folder/randfile"
chmod 644 "$stage/$folder/randfile.1" "$stage/$folder/$(basename "$licence")" "$stage/$folder/THIRD-PARTY"
tar --format=gnu --sort=name --mtime="@$epoch" --owner=0 --group=0 --numeric-owner \
    -C "$stage" -cf - "$folder" | gzip -9n >"$archive.tar.gz.part"
mv "$archive.tar.gz.part" "$archive.tar.gz"
# A checksum file beside it, as beside every package.
(cd "$(dirname "$archive")" && sha256sum "$folder.tar.gz" >"$folder.tar.gz.sha256")
