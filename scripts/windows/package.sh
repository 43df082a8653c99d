#!/usr/bin/env bash
# Packs the Windows build: the program's folder as it ships (what
# windeployqt would gather, laid out by the build's install rules and
# stripped), a portable .zip of it and an NSIS installer.
# Usage: scripts/windows/package.sh [BUILD_DIR]   (build/windows by default)
# Prints the paths of the .zip and the installer.
. "$(dirname "$0")/../lib/errtrap.sh"
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(readlink -m "${1:-$root/build/windows}")
[ -f "$build/CMakeCache.txt" ] || die "no build in $build" "scripts/test.sh windows makes it"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
out=$build/package
files=$out/cartable
rm -rf "$out"
mkdir -p "$out"

step "installing the build into $files"
cmake --install "$build" --prefix "$files" >/dev/null
find "$files" \( -name '*.exe' -o -name '*.dll' \) -exec x86_64-w64-mingw32-strip --strip-unneeded {} +

# Portable: unpack anywhere and start cartable.exe.
zip_file=$out/cartable-$version-windows-x64.zip
env -C "$out" zip -qr9 "$zip_file" cartable

# The uninstaller removes the installed files one by one, then their
# folders, deepest first.
list=$out/uninstall-list.nsh
{
  (cd "$files" && find . -type f | sort) | sed 's|^\./||; s|/|\\|g; s|.*|  Delete "$INSTDIR\\&"|'
  (cd "$files" && find . -mindepth 1 -type d | sort -r) | sed 's|^\./||; s|/|\\|g; s|.*|  RMDir "$INSTDIR\\&"|'
} >"$list"
setup=$out/cartable-$version-setup.exe
step "making the installer with makensis" "makensis names the line of cartable.nsi it stopped at above"
makensis -V2 -DVERSION="$version" -DFILES="$files" -DLIST="$list" -DOUTFILE="$setup" \
  "$root/scripts/windows/cartable.nsi" >&2

echo "$zip_file"
echo "$setup"
