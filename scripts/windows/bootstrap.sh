#!/usr/bin/env bash
# Installs the Debian packages that building the Windows program, running it
# under Wine and packing it need. Quick when everything is already there.
set -euo pipefail

# windows: the mingw-w64 compilers, Linux Qt's host tools (moc, rcc, uic)
# for the cross build, dpkg-dev for `apt-get source`, Wine with its fonts,
# Xvfb and xdotool for the windowed runs, NSIS and zip for the packages.
packages=(
  cmake ninja-build dpkg-dev xz-utils
  qt6-base-dev qt6-base-dev-tools
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine64 fonts-wine fonts-liberation
  xvfb xdotool x11-utils
  nsis zip unzip
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
# Another apt may hold the lock for a while; wait for it rather than fail.
apt=(apt-get -q -o DPkg::Lock::Timeout=600)
$sudo "${apt[@]}" update
$sudo "${apt[@]}" install -y --no-install-recommends "${missing[@]}"
