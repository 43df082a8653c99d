#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 Cars developers
# SPDX-License-Identifier: MIT
# Builds the committed tree for Windows twice, from two clones in folders of
# different names, the second in another time zone and with another umask,
# and compares what ships: cartable.exe as linked and as stripped in the
# package, the .zip and the installer. Both use the one Qt for Windows in
# ~/.cache/cartable (its DLLs ship as they are).
# Usage: scripts/windows/reproducible.sh [COMMIT]   (HEAD by default)
# Prints each file's SHA-256; fails when any differs.
. "$(dirname "$0")/../lib/errtrap.sh"
root=$(cd "$(dirname "$0")/../.." && pwd)
commit=$(git -C "$root" rev-parse "${1:-HEAD}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

build() { # FOLDER
  step "cloning $commit into $1"
  git clone -q --no-checkout "$root" "$1"
  git -C "$1" checkout -q "$commit"
  step "building in $1" "its output is in $1.log"
  (cd "$1" && cmake --preset windows -DBUILD_TESTING=OFF && cmake --build --preset windows &&
    scripts/windows/package.sh) >"$1.log" 2>&1 || { tail -n 20 "$1.log"; die "the build in $1 failed"; }
}
build "$work/first"
(umask 002 && TZ=Pacific/Auckland build "$work/second-clone")

step "comparing the two builds"
version=$(sed -n 's/^CARTABLE_VERSION:INTERNAL=//p' "$work/first/build/windows/CMakeCache.txt")
differ=0
for file in bin/cartable.exe package/cartable/cartable.exe package/cartable-$version-windows-x64.zip \
  package/cartable-$version-setup.exe; do
  a=$work/first/build/windows/$file b=$work/second-clone/build/windows/$file
  if cmp -s "$a" "$b"; then
    echo "same: $file $(sha256sum "$a" | cut -d' ' -f1)"
  else
    echo "DIFFERS: $file ($(cmp -l "$a" "$b" 2>/dev/null | wc -l) bytes differ, sizes $(stat -c %s "$a") and $(stat -c %s "$b"))"
    differ=1
  fi
done
[ "$differ" -eq 0 ] || die "the two builds differ" "diffoscope on the two files shows where"
