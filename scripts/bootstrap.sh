#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 Cars developers
# SPDX-License-Identifier: MIT
# Installs the Debian packages that a purpose needs; quick when they are
# already there. Every package the project uses is listed here, once per
# purpose that needs it, but for what the build itself needs: that is
# debian/control's Build-Depends, read from there.
# Usage: scripts/bootstrap.sh PURPOSE...   (run test when none is given)
#   run        build and start the program (scripts/run.sh)
#   test       the test tools (scripts/test.sh, fuzz.sh, format-check.sh)
#   package    build and check the Debian package (package.sh, reproducible.sh)
#   screenshot pictures of the window (scripts/screenshot.sh)
#   windows    cross-build for Windows and test under Wine
#   icons      render the program's icon (scripts/render-icons.sh)
#   rehearse   a fresh Debian 12 root to run the README in (fresh-machine.sh)
. "$(dirname "$0")/lib/errtrap.sh"

# Build-Depends' packages, one a line: the first of alternatives, without
# versions, architectures or build profiles, and without debhelper's own
# entry (the package purpose installs debhelper).
build_depends() {
  sed -n '/^Build-Depends:/,/^[^ ]/{s/^Build-Depends://;/^[^ ]/d;p}' "$(dirname "$0")/../debian/control" |
    tr ',' '\n' | sed 's/[[(<|].*//; s/[[:space:]]//g' | grep -v -e '^$' -e '^debhelper-compat$'
}
mapfile -t build_depends < <(build_depends)
[ ${#build_depends[@]} -gt 0 ] || die "no Build-Depends read from debian/control"

# The lists are read by name below (declare -n). The presets build with
# Ninja and g++ (build-essential's, which Build-Depends leaves out); the
# program runs natively on Wayland, with the metric twin of Arial.
# shellcheck disable=SC2034
run=(
  "${build_depends[@]}" ninja-build g++
  fonts-liberation qt6-wayland
)
# git lists the files format-check.sh checks; shellcheck checks the scripts
# (shellcheck.sh).
# shellcheck disable=SC2034
test=(
  git shellcheck
  xvfb xdotool x11-utils openbox
  clang libclang-rt-14-dev clang-format
  weston
  at-spi2-core python3-pyatspi dbus dbus-x11
  xfsprogs btrfs-progs exfat-fuse exfatprogs ntfs-3g bindfs
)
# dpkg-buildpackage wants build-essential itself; devscripts has
# hardening-check; reproducible.sh clones the tree with git.
# shellcheck disable=SC2034
package=(
  build-essential dpkg-dev debhelper devscripts lintian desktop-file-utils appstream git reuse
)
# shellcheck disable=SC2034
screenshot=(
  xvfb xdotool x11-utils imagemagick qt6ct
)
# The mingw-w64 compilers, Linux Qt's host tools (moc, rcc, uic) for the
# cross build, dpkg-dev for `apt-get source`, Wine with its fonts, Xvfb and
# xdotool for the windowed runs, NSIS and zip for the packages.
# shellcheck disable=SC2034
windows=(
  cmake ninja-build dpkg-dev xz-utils
  qt6-base-dev qt6-base-dev-tools
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine64 fonts-wine fonts-liberation
  xvfb xdotool x11-utils
  nsis zip unzip
)
# The SVG to PNG sizes, and the PNGs into the Windows .ico.
# shellcheck disable=SC2034
icons=(
  librsvg2-bin icoutils
)
# shellcheck disable=SC2034
rehearse=(
  debootstrap git
)

[ $# -gt 0 ] || set -- run test
packages=()
for purpose in "$@"; do
  case $purpose in
    run | test | package | screenshot | windows | icons | rehearse) ;;
    *) echo "bootstrap.sh: no such purpose: $purpose" >&2; exit 2 ;;
  esac
  declare -n list=$purpose
  packages+=("${list[@]}")
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null ||
    die "these packages are missing, and installing them takes root: ${missing[*]}" "run this as root, or install sudo"
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
# Another apt may hold the lock for a while (an unattended upgrade).
step "apt-get update" "apt could not read its package lists: check the network and /etc/apt/sources.list.d/"
$sudo apt-get -o DPkg::Lock::Timeout=600 update -q
step "installing ${missing[*]}" "apt-get said why above; a package it cannot find needs bookworm's main in apt's sources"
$sudo apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
