# SPDX-FileCopyrightText: 2026-2027 Cars developers
# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Sourced by the Wine scripts: the settings every Wine run here shares.

# wine_use PREFIX: the next Wine commands run in PREFIX.
wine_use() {
  export WINEPREFIX=$1 WINEARCH=win64
  # Wine's own chatter (fixme:, err:) would mix with the program's output;
  # CARTABLE_WINEDEBUG brings it back (e.g. err+all,fixme+all).
  export WINEDEBUG=${CARTABLE_WINEDEBUG:--all}
  # No prompts to install Mono or Gecko (they would download), and no menu
  # entries or file associations added to the Linux desktop.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  # Wine turns a program's wide file names into Linux ones in the locale's
  # character set: in the C locale (a fresh image's root has no LANG) any
  # name outside ASCII fails. glibc always has C.UTF-8.
  [ "$(locale charmap 2>/dev/null)" = UTF-8 ] || export LC_ALL=C.UTF-8
  # Wine writes a little into HOME; keep it inside the prefix.
  export HOME=$1/unix-home
  mkdir -p "$HOME"
}

# Ends the prefix's Wine server and every process in it, and waits for it:
# a server left behind keeps the display it started with.
wine_stop() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
}
