#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 Cars developers
# SPDX-License-Identifier: MIT
# Builds the Debian source and binary packages from debian/ with
# dpkg-buildpackage, in a copy of the tree (build/package/source), as any
# Debian package is built: Debian's compiler flags, the tests run by
# dh_auto_test (not with DEB_BUILD_OPTIONS=nocheck), as many jobs as
# CMAKE_BUILD_PARALLEL_LEVEL says (all cores by default). Writes
# build/package/cartable_VERSION_ARCH.deb, its -dbgsym package and the
# source package (cartable_VERSION.dsc and .tar.xz), and checks them: the
# desktop entry, the AppStream metainfo, lintian at warning level on the
# source and binary packages. Prints the package's path, and only that, on
# its standard output; what the checks say goes to the error output, so
# that a caller keeping the path still shows it.
. "$(dirname "$0")/lib/errtrap.sh"
cd "$(dirname "$0")/.."
exec 3>&1 1>&2
scripts/bootstrap.sh run package
out=build/package
rm -rf "$out" && mkdir -p "$out/source"
# The tree as it is, changes included, but no builds or repository.
tar --exclude=./build --exclude=./.git --exclude=./.cache --exclude='./obj-*' -cf - . |
    tar -C "$out/source" -xf -

# Words separated by single spaces: dpkg-buildflags takes any other space
# for an empty, invalid option.
read -ra options <<<"${DEB_BUILD_OPTIONS:-}"
[[ " ${options[*]} " == *" parallel="* ]] || options+=("parallel=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}")
step "building the source and binary packages with dpkg-buildpackage" "its whole output is in $out.log"
(cd "$out/source" && DEB_BUILD_OPTIONS="${options[*]}" dpkg-buildpackage -us -uc) >"$out.log" 2>&1 ||
    { tail -n 40 "$out.log"; die "dpkg-buildpackage failed" "its whole output is in $out.log"; }
# The files are named without the epoch.
version=$(dpkg-parsechangelog -l debian/changelog -S Version)
version=${version#*:}
arch=$(dpkg-architecture -q DEB_HOST_ARCH)
deb=$out/cartable_${version}_$arch.deb
[ -f "$out/cartable-dbgsym_${version}_$arch.deb" ] || die "no -dbgsym package beside $deb"

contents=$(mktemp -d)
trap 'rm -rf "$contents"' EXIT
step "checking the package's files" "the validator's message above names the file in packaging/"
dpkg-deb -x "$deb" "$contents"
desktop-file-validate "$contents"/usr/share/applications/*.desktop
appstreamcli validate --no-net --pedantic "$contents"/usr/share/metainfo/*.metainfo.xml >/dev/null ||
    appstreamcli validate --no-net --pedantic "$contents"/usr/share/metainfo/*.metainfo.xml
step "checking the packages with lintian" "lintian's E: and W: lines above say what to mend"
# Info and pedantic tags are shown too; debian/cartable.lintian-overrides
# says why each one kept is kept. grep finds nothing to pass on when
# lintian says nothing else: not a failure.
# The .changes names the source package (.dsc) and the binary ones.
lintian --fail-on warning --display-info --pedantic "$out/cartable_${version}_$arch.changes" \
    2> >(grep -v 'running with root privileges' >&2 || true)
echo "$deb" >&3
