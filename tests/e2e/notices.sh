#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 Cars developers
# SPDX-License-Identifier: MIT
# The Windows package's third-party notices: every program and DLL the
# folder ships is listed with what it holds and each licence text is
# there; a DLL that no notice covers stops the package.
# Usage: notices.sh PACKAGE_FOLDER   (scripts/windows/package.sh makes it)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
folder=$(readlink -f "$1")
notices=$folder/THIRD-PARTY-NOTICES.txt
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

[ -f "$notices" ] || fail "no THIRD-PARTY-NOTICES.txt in $folder"
while read -r file; do
    grep -q "^${file//./\\.} " "$notices" || fail "$file is not in the notices"
done < <(cd "$folder" && find . -type f \( -iname '*.dll' -o -iname '*.exe' \) | sed 's|^\./||')
# A line of each licence the DLLs come under.
for line in 'GNU LESSER GENERAL PUBLIC LICENSE' 'GCC RUNTIME LIBRARY EXCEPTION' \
    'The FreeType Project LICENSE' 'PCRE2 LICENCE' 'Jean-loup Gailly and Mark Adler' \
    'PNG Reference Library License version 2' 'HarfBuzz is licensed under the so-called "Old MIT" license' \
    'Files: mingw-w64-libraries/winpthreads/\*'; do
    grep -q "$line" "$notices" || fail "no licence text with: $line"
done

# A DLL nothing says anything of.
cp -r "$folder" "$work/folder"
cp "$folder/Qt6Core.dll" "$work/folder/styles/qunknownstyle.dll"
if "$here/../../scripts/windows/notices.sh" "$work/folder" >"$work/out" 2>"$work/err"; then
    fail "notices.sh took a DLL it has no notice for"
fi
grep -q 'styles/qunknownstyle.dll ships with no licence notice' "$work/err" ||
    fail "notices.sh did not name the DLL: $(cat "$work/err")"
echo "notices: 1 passed, 0 failed"
