#!/usr/bin/env bash
# Installs the Debian packages that a purpose needs; quick when they are
# already there. Every package the project uses is listed here, once per
# purpose that needs it.
# Usage: scripts/bootstrap.sh PURPOSE...   (run test when none is given)
#   run        build and start the program (scripts/run.sh)
#   test       the test tools (scripts/test.sh, fuzz.sh, format-check.sh)
#   package    build and check the Debian package (scripts/package.sh)
#   screenshot pictures of the window (scripts/screenshot.sh)
#   windows    cross-build for Windows and test under Wine
#   icons      render the program's icon (scripts/render-icons.sh)
#   rehearse   a fresh Debian 12 root to run the README in (fresh-machine.sh)
. "$(dirname "$0")/lib/errtrap.sh"

# The lists are read by name below (declare -n).
# shellcheck disable=SC2034
run=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libacl1-dev libattr1-dev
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
# shellcheck disable=SC2034
package=(
  dpkg-dev lintian desktop-file-utils appstream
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
