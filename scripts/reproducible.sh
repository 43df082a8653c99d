#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 Cars developers
# SPDX-License-Identifier: MIT
# Builds the Debian packages twice, from two clones of the committed tree in
# folders of other names and depths, one after the other, the second in
# another time zone and locale and with another umask, and checks that the
# .deb files are the same byte for byte: their dates are debian/changelog's
# (SOURCE_DATE_EPOCH), and neither the folder nor the time of a build gets
# in. The tests are not run (DEB_BUILD_OPTIONS=nocheck): what they build is
# not packaged. Prints each package's SHA-256. The clones are in
# build/reproducible/ and are removed when the packages agree.
. "$(dirname "$0")/lib/errtrap.sh"
cd "$(dirname "$0")/.."
scripts/bootstrap.sh run package
root=$(pwd)
work=$root/build/reproducible
rm -rf "$work"
first=$work/first/cartable
second=$work/second/some/deeper/folder/other-name

build() { # CLONE, then the build's environment
  local clone=$1
  shift
  step "cloning the committed tree into $clone"
  git clone -q --no-hardlinks "$root" "$clone"
  step "building the package in $clone" "its whole output is in $clone/build/package.log"
  (cd "$clone" && env "$@" DEB_BUILD_OPTIONS="nocheck${DEB_BUILD_OPTIONS:+ $DEB_BUILD_OPTIONS}" scripts/package.sh >/dev/null)
}
build "$first" TZ=UTC LC_ALL=C.UTF-8
(umask 0002 && build "$second" TZ=Pacific/Kiritimati LC_ALL=C)

step "comparing the packages" "diffoscope FIRST SECOND (Debian's diffoscope package) shows what differs"
same=yes
for deb in "$first"/build/package/*.deb; do
  other=$second/build/package/${deb##*/}
  sha256sum "$deb" "$other" | sed "s|$work/||"
  cmp "$deb" "$other" || same=no
done
[ $same = yes ] || die "the two builds' packages differ" "diffoscope $first/build/package/X.deb $second/build/package/X.deb shows how"
rm -rf "$work"
echo "reproducible: both builds gave the same packages"
