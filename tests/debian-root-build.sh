#!/bin/sh
# debian-root-build.sh VERSION: run by debian_source_package.sh as root inside
# a clean Debian root that holds build-essential and nothing else, with the
# Debian source package and the README in /build. Installs its Build-Depends
# alone, then builds it as an ordinary user in two folders: by the README's
# procedure with DEB_BUILD_OPTIONS=parallel=2, running the tests, and with
# nocheck. It builds the first tree again, and as a source package, and holds
# it to a fresh copy. It builds as root, and installs the package and runs the
# autopkgtest's command as that user. Last, it removes the tests' packages and
# builds with the nocheck profile. Each build's log and packages end in
# /build/first, /build/second, /build/as-root and /build/bare.
#
# SPDX-FileCopyrightText: 2026 the randfile authors
# SPDX-License-Identifier: MIT
set -eu
version=$1
export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8
# The first build is the README's own procedure, the second sh block under
# its "## Install" heading, line for line: apt-get as root where the source
# package is, the rest as the builder in a folder that holds it.
sed -n '/^## Install$/,/^## /p' /build/README.md | awk '/^```sh$/ { n++; inside = 1; next } /^```$/ { inside = 0; next } inside && n == 2' |
    sed "s/VERSION/$version/g" >/build/procedure
grep -q '^apt-get build-dep' /build/procedure || { cat /build/procedure; echo "no build-dep line in the README"; exit 1; }
(cd /build && sh -e -c "$(grep '^apt-get' /build/procedure)") >/build/build-dep.log 2>&1 ||
    { cat /build/build-dep.log; echo "apt-get build-dep failed"; exit 1; }
useradd --create-home builder
mkdir /build/first /build/elsewhere /build/elsewhere/second
cp /build/randfile_$version* /build/first/
chown -R builder /build

runuser -u builder -- env HOME=/home/builder DEB_BUILD_OPTIONS=parallel=2 sh -e -c "cd /build/first &&
    $(grep -v '^apt-get' /build/procedure | sed 's/$/ \&\&/') true" >/build/first/build.log 2>&1 ||
    { tail -60 /build/first/build.log; echo "the README's procedure failed in /build/first"; exit 1; }
runuser -u builder -- env HOME=/home/builder sh -c "cd /build/elsewhere/second &&
    dpkg-source -x /build/randfile_$version-1.dsc randfile-$version >/dev/null &&
    cd randfile-$version && DEB_BUILD_OPTIONS='nocheck parallel=1' dpkg-buildpackage -us -uc >../build.log 2>&1" ||
    { tail -60 /build/elsewhere/second/build.log; echo "dpkg-buildpackage failed with nocheck"; exit 1; }
mv /build/elsewhere/second /build/second

# The same tree builds again, and then as a source package: clean leaves it
# as dpkg-source gave it, whatever the build and its tests wrote there.
runuser -u builder -- env HOME=/home/builder sh -e -c "cd /build/first/randfile-$version &&
    dpkg-buildpackage -us -uc >../rebuild.log 2>&1 && dpkg-buildpackage -S -us -uc >../source-build.log 2>&1" ||
    { tail -60 /build/first/rebuild.log /build/first/source-build.log; echo "a second build in the same tree failed"; exit 1; }
mkdir /build/pristine
(cd /build/pristine && dpkg-source -x /build/randfile_$version-1.dsc randfile-$version >/dev/null)
# Only debian/files, the list of what dpkg-buildpackage made, stays: it is
# among the files dpkg-source leaves out of every source package.
diff -r -x files /build/pristine/randfile-$version /build/first/randfile-$version >/build/tree.diff 2>&1 ||
    { cat /build/tree.diff; echo "the tree differs from the source package after its builds"; exit 1; }

# As pbuilder builds, as root: the cases that need privileges are skipped,
# since nothing asked for them.
mkdir /build/as-root
(cd /build/as-root && dpkg-source -x /build/randfile_$version-1.dsc randfile-$version >/dev/null &&
    cd randfile-$version && DEB_BUILD_OPTIONS=parallel=2 dpkg-buildpackage -us -uc >../build.log 2>&1) ||
    { tail -60 /build/as-root/build.log; echo "the build as root failed"; exit 1; }

apt-get install -y -q "/build/first/randfile_$version-1_$(dpkg --print-architecture).deb" >/build/install.log 2>&1 ||
    { cat /build/install.log; echo "the package does not install"; exit 1; }
runuser -u builder -- sh -c "cd /build/first/randfile-$version &&
    AUTOPKGTEST_TMP=\$(mktemp -d) debian/tests/writes-exact-files" >/build/autopkgtest.log 2>&1 ||
    { cat /build/autopkgtest.log; echo "the autopkgtest failed"; exit 1; }

# A build with the nocheck profile needs none of the tests' packages.
apt-get purge -y -q --auto-remove libgtest-dev python3 >/build/purge.log 2>&1 ||
    { cat /build/purge.log; echo "the tests' packages could not be removed"; exit 1; }
! command -v python3 >/dev/null || { echo "python3 is still installed"; exit 1; }
mkdir /build/bare
chown builder /build/bare
runuser -u builder -- env HOME=/home/builder sh -c "cd /build/bare &&
    dpkg-source -x /build/randfile_$version-1.dsc randfile-$version >/dev/null && cd randfile-$version &&
    DEB_BUILD_PROFILES=nocheck DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -us -uc >../build.log 2>&1" ||
    { tail -60 /build/bare/build.log; echo "the nocheck build without the tests' packages failed"; exit 1; }
