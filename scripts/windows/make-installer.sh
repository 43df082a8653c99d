#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 Cars developers
# SPDX-License-Identifier: MIT
# Makes the NSIS installer of a program folder (scripts/windows/cartable.nsi),
# with an uninstaller that removes the folder's files one by one, then its
# folders, deepest first.
# Usage: scripts/windows/make-installer.sh FOLDER VERSION IDENTITY_NSH SETUP_EXE [VERSION_QUAD]
#   VERSION_QUAD  the four Windows parts, when not identity.nsh's (the
#                 tests make an installer of another version)
. "$(dirname "$0")/../lib/errtrap.sh"
root=$(cd "$(dirname "$0")/../.." && pwd)
files=$1 version=$2 identity=$3 setup=$4 quad=${5:-}
list=$(mktemp)
trap 'rm -f "$list"' EXIT
{
  (cd "$files" && find . -type f | LC_ALL=C sort) | sed 's|^\./||; s|/|\\|g; s|.*|  Delete "$INSTDIR\\&"|'
  (cd "$files" && find . -mindepth 1 -type d | LC_ALL=C sort -r) | sed 's|^\./||; s|/|\\|g; s|.*|  RMDir "$INSTDIR\\&"|'
} >"$list"
defines=(-DVERSION="$version" -DIDENTITY="$identity" -DFILES="$files" -DLIST="$list" -DOUTFILE="$setup")
[ -z "$quad" ] || defines+=(-DVERSION_QUAD="$quad")
step "making the installer with makensis" "makensis names the line of cartable.nsi it stopped at above"
makensis -V2 "${defines[@]}" "$root/scripts/windows/cartable.nsi" >&2
