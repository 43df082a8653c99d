#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 Cars developers
# SPDX-License-Identifier: MIT
# Builds Qt for 64-bit Windows from Debian's own qt6-base source package, with
# Debian's mingw-w64, into a cache folder outside the tree. A build already
# there with the same version and options is reused.
#
# Usage: scripts/windows/build-qt.sh           build (when needed), print the folder
#        scripts/windows/build-qt.sh --prefix  only print the folder it uses
#
# Qt is shared (DLLs beside the .exe; LGPL-friendly, and the program's tests
# link much faster than against a static Qt). JOBS overrides the job count.
. "$(dirname "$0")/../lib/errtrap.sh"
root=$(cd "$(dirname "$0")/../.." && pwd)

qt_version=6.4.2
toolchain=$root/cmake/mingw-w64-x86_64-gcc.cmake
options=(
  -release -shared
  -xplatform win32-g++ -qt-host-path /usr
  -nomake examples -nomake tests
  # Debian's tarball drops the Wintab header that tablet events need.
  -no-feature-tabletevent
  # Turning off all of direct2d breaks qwindows.dll's link in 6.4.
  -no-feature-direct2d1_1
  -no-opengl -no-dbus -no-icu
  -no-feature-sql -no-feature-network -no-feature-printsupport
  -no-feature-concurrent -no-feature-xml
  -qt-zlib -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz -qt-pcre
)
# Our own changes to Qt's source, applied after Debian's: each file says why.
patches=("$root"/scripts/windows/qt-patches/*.patch)
patches_sum=$(cat "${patches[@]}" | sha256sum | cut -c1-64)
# What the stamp records, and the folder name's hash is made of: the Qt
# version, the options, our patches and the compiler that builds it.
stamp_text() {
  printf 'qt %s\n' "$qt_version"
  printf '%s\n' "${options[@]}"
  printf 'patches %s\n' "$patches_sum"
  x86_64-w64-mingw32-g++-posix --version | head -n 1
}
hash=$(stamp_text | sha256sum | cut -c1-12)
cache=$HOME/.cache/cartable
prefix=$cache/qt-$qt_version-windows-$hash
stamp=$prefix/cartable-build-stamp

if [ "${1:-}" = --prefix ]; then
  echo "$prefix"
  exit 0
fi
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$(stamp_text)" ]; then
  echo "Qt for Windows: reusing $prefix" >&2
  ln -sfn "$(basename "$prefix")" "$cache/qt-windows"
  echo "$prefix"
  exit 0
fi

"$root/scripts/bootstrap.sh" windows
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

# `apt-get source` needs a deb-src entry for bookworm: one is added beside
# the machine's own bookworm entries where there is none.
step "adding a deb-src entry for bookworm to apt's sources" \
  "scripts/windows/apt-sources.sh --check tells whether apt has one"
added=$($sudo "$root/scripts/windows/apt-sources.sh")
if [ -n "$added" ]; then
  echo "Qt for Windows: added $added" >&2
  step "apt-get update" "check the network and the entries added to apt's sources: $added"
  $sudo apt-get -q -o DPkg::Lock::Timeout=600 update >&2
fi

# The sources: Debian's qt6-base, Debian's patches and ours applied, in the
# cache's src/. The marker names our patches: other ones mean a fresh copy.
src_root=$cache/src
mkdir -p "$src_root"
src=$(find "$src_root" -maxdepth 1 -type d -name "qt6-base-$qt_version*" | head -n 1)
if [ -z "$src" ] || [ "$(cat "$src/.cartable-unpacked" 2>/dev/null)" != "$patches_sum" ]; then
  rm -rf "$src_root"/qt6-base*
  step "fetching Debian's qt6-base source package" \
    "apt-get source needs the network and a deb-src entry for bookworm"
  env -C "$src_root" apt-get source -q qt6-base >&2
  src=$(find "$src_root" -maxdepth 1 -type d -name "qt6-base-$qt_version*" | head -n 1)
  [ -n "$src" ] || die "apt-get source did not give Qt $qt_version" "apt's qt6-base source is another version: apt-cache showsrc qt6-base"
  for p in "${patches[@]}"; do
    step "applying $(basename "$p") to Qt's source" "the patch no longer fits this Qt: see $p"
    patch -s -p1 -d "$src" <"$p" >&2
  done
  echo "$patches_sum" >"$src/.cartable-unpacked"
fi

jobs=${JOBS:-$(nproc)}
build=$cache/build-qt-$qt_version-windows-$hash
rm -rf "$build" "$prefix"
mkdir -p "$build"
log=$build/times.txt
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)

started=$SECONDS
step "configuring Qt for Windows" "CMake's own logs are in $build/CMakeFiles/"
env -C "$build" "$src/configure" -prefix "$prefix" "${options[@]}" -- \
  -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$multiarch/cmake" >&2
configured=$SECONDS
step "building Qt for Windows ($jobs jobs)" \
  "the first error above says why; JOBS=2 uses less memory, and a new run starts over"
cmake --build "$build" --parallel "$jobs" >&2
built=$SECONDS
step "installing Qt for Windows into $prefix"
cmake --install "$build" >&2
installed=$SECONDS
printf 'configure %ss, build %ss (%s jobs), install %ss\n' \
  $((configured - started)) $((built - configured)) "$jobs" $((installed - built)) | tee "$log" >&2
cp "$log" "$prefix/cartable-build-times.txt"

# Only a complete build writes the stamp. The fixed name qt-windows points
# at the build in use: the `windows` preset finds Qt there.
stamp_text >"$stamp"
ln -sfn "$(basename "$prefix")" "$cache/qt-windows"
rm -rf "$build"
echo "Qt for Windows: installed $prefix ($(du -sh "$prefix" | cut -f1))" >&2
echo "$prefix"
