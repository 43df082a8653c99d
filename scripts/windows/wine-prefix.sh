#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 Cars developers
# SPDX-License-Identifier: MIT
# Makes a Wine prefix in which Windows Qt programs run as on Windows 10.
# Usage: scripts/windows/wine-prefix.sh PREFIX
# PREFIX must be missing, empty or a prefix this script made; it is made anew
# (the folder itself stays, so an ordinary user can be given one to fill).
. "$(dirname "$0")/../lib/errtrap.sh"
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine-env.sh"
[ $# -eq 1 ] || { echo "usage: $0 PREFIX" >&2; exit 2; }
prefix=$(readlink -m "$1")
mkdir -p "$prefix"
if [ -n "$(ls -A "$prefix")" ] && [ ! -f "$prefix/cartable-prefix" ] &&
  [ ! -f "$prefix/cartable-prefix-unfinished" ]; then
  die "$prefix holds files and is not a prefix made here"
fi
find "$prefix" -mindepth 1 -delete
touch "$prefix/cartable-prefix-unfinished"
wine_use "$prefix"

# No display while it boots: nothing to show, and no server left bound to one.
DISPLAY='' wine wineboot --init >"$prefix/boot.log" 2>&1
wine_stop
# Qt 6 expects Windows 10 (Wine says 7 by default).
DISPLAY='' wine winecfg /v win10 >>"$prefix/boot.log" 2>&1
wine_stop

# Qt Test writes to OutputDebugString unless told otherwise. Wine passes no
# variable named QT_* from Linux to the program, so it is set in the prefix.
"$here/wine-setenv.sh" "$prefix" QT_FORCE_STDERR_LOGGING=1

# Wine links Documents, Desktop and the like to the Linux HOME: make them
# folders of the prefix, so a program's files stay in it.
users=$prefix/drive_c/users
find "$users" -type l -print0 | while IFS= read -r -d '' link; do
  rm "$link"
  mkdir -p "$link"
done

# Qt's font database sees only fonts in C:\windows\Fonts: Wine's Tahoma (its
# default GUI font) and Liberation, the metric twins of Arial, Times New
# Roman and Courier New.
fonts=$prefix/drive_c/windows/Fonts
mkdir -p "$fonts"
cp /usr/share/wine/fonts/tahoma*.ttf "$fonts/"
cp /usr/share/fonts/truetype/liberation/*.ttf "$fonts/"

mv "$prefix/cartable-prefix-unfinished" "$prefix/cartable-prefix"
