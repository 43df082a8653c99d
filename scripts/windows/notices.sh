#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 Cars developers
# SPDX-License-Identifier: MIT
# Writes the third-party notices of the Windows program's folder: which
# other people's software each .exe and .dll holds, and each one's licence
# text, taken from where Debian keeps them (Qt's source package, the mingw
# packages' copyright files, /usr/share/common-licenses). A file no entry
# below knows stops it: a new DLL comes with its notice or not at all.
# Usage: scripts/windows/notices.sh FOLDER >NOTICES   (FOLDER: what ships)
. "$(dirname "$0")/../lib/errtrap.sh"
folder=$1
qt_src=$(find "$HOME/.cache/cartable/src" -maxdepth 1 -type d -name 'qt6-base-*' 2>/dev/null | head -n 1)
[ -n "$qt_src" ] || die "no Qt source in ~/.cache/cartable/src" "scripts/windows/build-qt.sh fetches it"
qt_package=$(basename "$(find "$HOME/.cache/cartable/src" -maxdepth 1 -name 'qt6-base_*.dsc' | head -n 1)" .dsc)
third=$qt_src/src/3rdparty
gcc_copyright=/usr/share/doc/gcc-mingw-w64-base/copyright
mingw_copyright=/usr/share/doc/mingw-w64-common/copyright

# What each shipped program and library holds, by its path in the folder.
declare -A holds=(
  [cartable.exe]="mingw-w64"
  [Qt6Core.dll]="qt pcre2 zlib double-conversion tinycbor easing rfc6234 sha3 blake2 md4 md5 sha1 mingw-w64"
  [Qt6Gui.dll]="qt libpng freetype harfbuzz md4c icc mingw-w64"
  [Qt6Widgets.dll]="qt mingw-w64"
  [platforms/qwindows.dll]="qt mingw-w64"
  [styles/qwindowsvistastyle.dll]="qt mingw-w64"
  [libstdc++-6.dll]="gcc mingw-w64"
  [libgcc_s_seh-1.dll]="gcc mingw-w64"
  [libwinpthread-1.dll]="mingw-w64"
)
# Each component: its name, a bar, then its licence texts.
declare -A about=(
  [qt]="Qt 6.4 (Qt Core, Qt Gui, Qt Widgets and the plugins), LGPL-3.0-only|$qt_src/LICENSES/LGPL-3.0-only.txt $qt_src/LICENSES/GPL-3.0-only.txt"
  [pcre2]="PCRE2, inside Qt Core, BSD-3-Clause (with SLJIT, BSD-2-Clause)|attribution:$third/pcre2/qt_attribution.json $third/pcre2/LICENCE $third/pcre2/LICENCE-SLJIT"
  [zlib]="zlib, inside Qt Core, Zlib|attribution:$third/zlib/qt_attribution.json $third/zlib/LICENSE"
  [double-conversion]="double-conversion, inside Qt Core, BSD-3-Clause|attribution:$third/double-conversion/qt_attribution.json $third/double-conversion/LICENSE"
  [tinycbor]="TinyCBOR, inside Qt Core, MIT|attribution:$third/tinycbor/qt_attribution.json $third/tinycbor/LICENSE"
  [easing]="Easing Equations by Robert Penner, inside Qt Core, BSD-3-Clause|attribution:$third/easing/qt_attribution.json $third/easing/LICENSE"
  [rfc6234]="SHA-384 and SHA-512 of RFC 6234, inside Qt Core, BSD-3-Clause|attribution:$third/rfc6234/qt_attribution.json $third/rfc6234/LICENSE"
  [sha3]="SHA-3 (Keccak), inside Qt Core, BSD-2-Clause and CC0-1.0|attribution:$third/sha3/qt_attribution.json $third/sha3/BRG_ENDIAN_LICENSE $third/sha3/CC0_LICENSE"
  [blake2]="BLAKE2, inside Qt Core, CC0-1.0 or Apache-2.0|attribution:$third/blake2/qt_attribution.json $third/blake2/COPYING"
  [md4]="MD4, inside Qt Core, public domain|attribution:$third/md4/qt_attribution.json"
  [md5]="MD5, inside Qt Core, public domain|attribution:$third/md5/qt_attribution.json"
  [sha1]="SHA-1, inside Qt Core, public domain|attribution:$third/sha1/qt_attribution.json"
  [libpng]="libpng, inside Qt Gui, libpng-2.0|attribution:$third/libpng/qt_attribution.json $third/libpng/LICENSE"
  [freetype]="FreeType, inside Qt Gui, FTL (chosen of FTL or GPL-2.0)|attribution:$third/freetype/qt_attribution.json $third/freetype/LICENSE.txt $third/freetype/docs/FTL.TXT $third/freetype/ZLIB-LICENSE.txt $third/freetype/BDF-LICENSE.txt $third/freetype/PCF-LICENSE.txt"
  [harfbuzz]="HarfBuzz, inside Qt Gui, MIT|attribution:$third/harfbuzz-ng/qt_attribution.json $third/harfbuzz-ng/COPYING"
  [md4c]="MD4C, inside Qt Gui, MIT|attribution:$third/md4c/qt_attribution.json $third/md4c/LICENSE.md"
  [icc]="sRGB colour profile, inside Qt Gui, ICC licence|attribution:$third/icc/qt_attribution.json $third/icc/LICENSE.txt"
  [gcc]="GCC's runtime libraries (libstdc++, libgcc), GPL-3.0 with the GCC Runtime Library Exception 3.1|/usr/share/common-licenses/GPL-3 exception"
  [mingw-w64]="mingw-w64's runtime (its start code in every program and DLL, and winpthreads)|$mingw_copyright"
)
order=(qt pcre2 zlib double-conversion tinycbor easing rfc6234 sha3 blake2 md4 md5 sha1
       libpng freetype harfbuzz md4c icc gcc mingw-w64)

# Who holds each part inside Qt, and under what (a public domain part has
# no licence text of its own), as Qt says it.
attribution() { # qt_attribution.json
  awk '/^ *"(License|Copyright)": "/ { on = 1 } on { print } on && /",?$/ { on = 0 }' "$1" |
    sed 's/^ *"\([A-Za-z]*\)": "/\1: /; s/",\?$//'
}

# The exception is part of gcc's copyright file.
exception() {
  sed -n '/^GCC RUNTIME LIBRARY EXCEPTION$/,/^requirements of the license of GCC\.$/p' "$gcc_copyright"
}
[ -n "$(exception)" ] || die "no GCC Runtime Library Exception in $gcc_copyright"

mapfile -t shipped < <(cd "$folder" && find . -type f \( -iname '*.dll' -o -iname '*.exe' \) | sed 's|^\./||' | LC_ALL=C sort)
[ ${#shipped[@]} -gt 0 ] || die "no programs or DLLs in $folder"
for file in "${shipped[@]}"; do
  [ -n "${holds[$file]:-}" ] ||
    die "$file ships with no licence notice" "add what it holds, with its licence texts, to scripts/windows/notices.sh"
done

cat <<EOF
Third-party software in this folder
===================================

cartable.exe is the Cars developers' program, under the MIT licence (see
copyright.txt). It and the DLLs beside it hold other people's software,
each under its own licence, whose full text follows below.

Qt was built from Debian's source package $qt_package
(apt-get source qt6-base) with one change, which the program's own source
holds in scripts/windows/qt-patches/; you may rebuild it and put your own
build of its DLLs in place of these.

What each file holds
--------------------

EOF
for file in "${shipped[@]}"; do
  printf '%-32s %s\n' "$file" "${holds[$file]}"
done
for component in "${order[@]}"; do
  used=no
  for file in "${shipped[@]}"; do
    [[ " ${holds[$file]} " == *" $component "* ]] && used=yes
  done
  [ $used = yes ] || continue
  heading="$component: ${about[$component]%%|*}"
  printf '\n\n%s\n%s\n' "$heading" "$(printf '%*s' ${#heading} '' | tr ' ' '=')"
  for text in ${about[$component]#*|}; do
    printf '\n'
    if [ "$text" = exception ]; then
      exception
    elif [[ $text == attribution:* ]]; then
      attribution "${text#attribution:}"
    else
      [ -f "$text" ] || die "no licence text $text" "Qt's source or the mingw packages changed: mend scripts/windows/notices.sh"
      sed 's/\r$//' "$text"
    fi
  done
done
