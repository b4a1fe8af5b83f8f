#!/bin/sh
# debian-root-build.sh VERSION: run by debian_source_package.sh as root
# inside a clean Debian root that holds build-essential and nothing else, with
# the Debian source package and the README in /build. Installs its Build-Depends alone,
# then builds it twice as an ordinary user, in two folders: once with
# DEB_BUILD_OPTIONS=parallel=2, running the tests, and once with nocheck.
# Installs the package it made and runs the autopkgtest's command as that
# user. Each build's log and packages end in /build/first and /build/second.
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

apt-get install -y -q "/build/first/randfile_$version-1_$(dpkg --print-architecture).deb" >/build/install.log 2>&1 ||
    { cat /build/install.log; echo "the package does not install"; exit 1; }
runuser -u builder -- sh -c "cd /build/first/randfile-$version &&
    AUTOPKGTEST_TMP=\$(mktemp -d) debian/tests/writes-exact-files" >/build/autopkgtest.log 2>&1 ||
    { cat /build/autopkgtest.log; echo "the autopkgtest failed"; exit 1; }
