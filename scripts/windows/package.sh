#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 Cars developers
# SPDX-License-Identifier: MIT
# Packs the Windows build: the program's folder as it ships (what
# windeployqt would gather, laid out by the build's install rules and
# stripped, with the third-party notices of what it holds), a portable .zip
# of it and an NSIS installer.
# Usage: scripts/windows/package.sh [BUILD_DIR]   (build/windows by default)
# Prints the paths of the .zip and the installer.
# Reproducible: the same build gives the same bytes. The files get the time
# SOURCE_DATE_EPOCH (by default the release's) and the same modes, the
# .zip holds them in a fixed order with no owners or extra times.
. "$(dirname "$0")/../lib/errtrap.sh"
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(readlink -m "${1:-$root/build/windows}")
[ -f "$build/CMakeCache.txt" ] || die "no build in $build" "scripts/test.sh windows makes it"
version=$(sed -n 's/^CARTABLE_VERSION:INTERNAL=//p' "$build/CMakeCache.txt")
out=$build/package
files=$out/cartable
rm -rf "$out"
mkdir -p "$out"

step "installing the build into $files"
cmake --install "$build" --prefix "$files" >/dev/null
step "writing the third-party notices" "notices.sh names the file it has no notice for above"
"$root/scripts/windows/notices.sh" "$files" >"$files/THIRD-PARTY-NOTICES.txt"
# strip writes the time into each file's header: the release's, the date
# of the newest debian/changelog entry, which the .deb's files get too.
released=$(sed -n '/^ -- /{s/^.*>  //p;q}' "$root/debian/changelog")
epoch=${SOURCE_DATE_EPOCH:-$(date -d "$released" +%s)}
export SOURCE_DATE_EPOCH=$epoch
find "$files" \( -name '*.exe' -o -name '*.dll' \) -exec x86_64-w64-mingw32-strip --strip-unneeded {} +
chmod -R u=rwX,go=rX "$files"
find "$files" -exec touch -h -d "@$epoch" {} +

# Portable: unpack anywhere and start cartable.exe. A zip holds local
# times: UTC, so that the time zone changes nothing.
zip_file=$out/cartable-$version-windows-x64.zip
(cd "$out" && find cartable | LC_ALL=C sort | TZ=UTC zip -qX9 -@ "$zip_file")

setup=$out/cartable-$version-setup.exe
"$root/scripts/windows/make-installer.sh" "$files" "$version" "$build/identity.nsh" "$setup"

echo "$zip_file"
echo "$setup"
