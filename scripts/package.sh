#!/usr/bin/env bash
# Builds the Debian package, build/package/cartable_VERSION_ARCH.deb, from a
# fresh build with Debian's own compiler flags, and checks it: lintian, the
# desktop entry and the AppStream metainfo. Warnings do not stop the build.
# Prints the package's path last.
. "$(dirname "$0")/lib/errtrap.sh"
cd "$(dirname "$0")/.."
scripts/bootstrap.sh run package
rm -rf build/package && mkdir -p build
step "building the package" "its whole output is in build/package.log"
# Debian's hardening and optimisation flags, as its own packages get them.
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS)" CPPFLAGS="$(dpkg-buildflags --get CPPFLAGS)" \
    LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" cmake --workflow --preset package >build/package.log ||
    { tail -n 40 build/package.log; die "CMake's package workflow failed" "its whole output is in build/package.log"; }
deb=$(ls build/package/cartable_*.deb)

contents=$(mktemp -d)
trap 'rm -rf "$contents"' EXIT
step "checking the package's files" "the validator's message above names the file in packaging/"
dpkg-deb -x "$deb" "$contents"
desktop-file-validate "$contents"/usr/share/applications/*.desktop
appstreamcli validate --no-net --pedantic "$contents"/usr/share/metainfo/*.metainfo.xml >/dev/null ||
    appstreamcli validate --no-net --pedantic "$contents"/usr/share/metainfo/*.metainfo.xml
step "checking the package with lintian" "lintian's E: lines above say what to mend"
# grep finds nothing to pass on when lintian says nothing else: not a failure.
lintian --fail-on error "$deb" 2> >(grep -v 'running with root privileges' >&2 || true)
echo "$deb"
