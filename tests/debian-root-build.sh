#!/bin/sh
# debian-root-build.sh VERSION: run by debian_source_package.sh as root
# inside a clean Debian root that holds build-essential and nothing else, with
# the Debian source package in /build. Installs its Build-Depends alone,
# then builds it twice as an ordinary user, in two folders: once with
# DEB_BUILD_OPTIONS=parallel=2, running the tests, and once with nocheck.
# Installs the package it made and runs the autopkgtest's command as that
# user. Each build's log and packages end in /build/first and /build/second.
set -eu
version=$1
export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8
apt-get build-dep -y -q "/build/randfile_$version-1.dsc" >/build/build-dep.log 2>&1 ||
    { cat /build/build-dep.log; echo "apt-get build-dep failed"; exit 1; }
useradd --create-home builder
mkdir /build/first /build/elsewhere /build/elsewhere/second
chown -R builder /build

build() { # FOLDER OPTIONS
    runuser -u builder -- env HOME=/home/builder sh -c "cd '$1' && dpkg-source -x /build/randfile_$version-1.dsc randfile-$version >/dev/null &&
        cd randfile-$version && DEB_BUILD_OPTIONS='$2' dpkg-buildpackage -us -uc >../build.log 2>&1" ||
        { tail -60 "$1/build.log"; echo "dpkg-buildpackage failed in $1 with DEB_BUILD_OPTIONS=$2"; exit 1; }
}
build /build/first parallel=2
build /build/elsewhere/second "nocheck parallel=1"
mv /build/elsewhere/second /build/second

apt-get install -y -q "/build/first/randfile_$version-1_$(dpkg --print-architecture).deb" >/build/install.log 2>&1 ||
    { cat /build/install.log; echo "the package does not install"; exit 1; }
runuser -u builder -- sh -c "cd /build/first/randfile-$version &&
    AUTOPKGTEST_TMP=\$(mktemp -d) debian/tests/writes-exact-files" >/build/autopkgtest.log 2>&1 ||
    { cat /build/autopkgtest.log; echo "the autopkgtest failed"; exit 1; }
