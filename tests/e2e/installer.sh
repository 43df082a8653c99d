#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 Cars developers
# SPDX-License-Identifier: MIT
# The Windows installer under Wine, as an administrator would use it: a
# silent install (/S) puts the program and its Start-menu entry in place and
# lists it for Windows with its name, publisher, icon, version and size, the
# installed program passes the end-to-end case, an uninstall while it runs
# gives up and changes nothing, and a silent uninstall leaves nothing of it
# behind. Then an older version with a plugin this one lacks, upgraded: the
# plugin goes; the older one over this one is refused unless asked
# (/ALLOWDOWNGRADE); and again nothing stays behind. With the resource test
# program, the installer's own version information and manifest are read
# back too.
# Usage: installer.sh PATH_TO_SETUP_EXE [PATH_TO_TST_APP_WIN_EXE]
#        (scripts/windows/package.sh makes the installer, beside the folder
#        it installs)
# Environment: CARTABLE_PRODUCT and CARTABLE_PUBLISHER, the name and the
#              publisher it must list
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
for tool in Xvfb xdotool wine makensis; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (scripts/bootstrap.sh windows installs it)"
        exit 77
    fi
done
setup=$(readlink -f "$1")
package=$(dirname "$setup")
run=$here/../../scripts/windows/wine-run.sh
work=$(mktemp -d)
chmod 755 "$work" # the ordinary user the runs may switch to reaches its prefix
xvfb=""
app=""
# The Linux path as Wine's programs see it, on drive Z:.
winpath() { printf 'Z:%s' "${1//\//\\}"; }
cleanup() {
    # A run of its own in the prefix ends the program there; the program's
    # run, ended alone, would wait for it.
    if [ -n "$app" ]; then
        "$run" --prefix "$prefix" cmd /c exit 0 >/dev/null 2>&1 || true
        wait "$app" 2>/dev/null || true
    fi
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=tests/e2e/common.sh
. "$here/common.sh"
prefix=$work/prefix

# What is in the prefix's C: drive, leaving out what Wine itself changes
# from run to run (temporary files, its own logs).
contents() {
    (cd "$prefix/drive_c" && find . ! -path './users/*/Temp*' ! -path './windows/temp*' \
        ! -path './windows/Installer*' ! -name '*.log' | sort)
}
# What Settings' list of apps shows of it.
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\cartable'
# While the program runs, beside it (--join): a run of its own would end it.
join=()
value() { # NAME
    "$run" --prefix "$prefix" "${join[@]}" reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' |
        sed -n "s/^ *$1 *REG_[A-Z]* *//p"
}
installed=$prefix/drive_c/Program\ Files/cartable
# The portable .zip beside the installer holds the same files, and neither
# ships the Linux ones (desktop entry, AppStream data, manual page: share/).
same_as_zip() {
    diff <(unzip -Z1 "$zip" | grep -v '/$' | sed 's|^cartable/||' | LC_ALL=C sort) \
        <(cd "$installed" && find . -type f ! -name uninstall.exe | sed 's|^\./||' | LC_ALL=C sort) >&2 ||
        fail "the .zip (<) and the installed folder (>) hold different files"
}
zip=${setup%-setup.exe}-windows-x64.zip

"$run" --prefix "$prefix" cmd /c exit 0 || fail "the prefix could not be made"
contents >"$work/before"

"$run" --prefix "$prefix" "$setup" /S || fail "the silent install failed"
for file in cartable.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll libstdc++-6.dll \
    libgcc_s_seh-1.dll libwinpthread-1.dll platforms/qwindows.dll \
    styles/qwindowsvistastyle.dll qt.conf copyright.txt THIRD-PARTY-NOTICES.txt uninstall.exe; do
    [ -f "$installed/$file" ] || fail "not installed: $file"
done
same_as_zip
[ ! -e "$installed/share" ] || fail "Linux files shipped: $(cd "$installed" && find share -type f)"
# The one name, in the Start menu as in the list of apps.
menu=$prefix/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs
[ -f "$menu/${CARTABLE_PRODUCT:?}.lnk" ] || fail "no Start-menu entry $CARTABLE_PRODUCT.lnk"

version=$(basename "$setup" | sed -n 's/^cartable-\(.*\)-setup\.exe$/\1/p')
[ "$(value DisplayName)" = "$CARTABLE_PRODUCT" ] || fail "DisplayName: $(value DisplayName)"
[ "$(value DisplayVersion)" = "$version" ] || fail "DisplayVersion: $(value DisplayVersion)"
[ "$(value Publisher)" = "${CARTABLE_PUBLISHER:?}" ] || fail "Publisher: $(value Publisher)"
[ "$(value DisplayIcon)" = 'C:\Program Files\cartable\cartable.exe' ] ||
    fail "DisplayIcon: $(value DisplayIcon)"
# In KiB; within 5% of what the files take.
size=$(($(value EstimatedSize)))
files=$(du -sk --apparent-size "$installed" | cut -f1)
[ $((size * 20)) -ge $((files * 19)) ] && [ $((size * 20)) -le $((files * 21)) ] ||
    fail "EstimatedSize: $size KiB, the files $files KiB"
echo "listed: $CARTABLE_PRODUCT $version, publisher ${CARTABLE_PUBLISHER}, size $size KiB"

"$here/wine.sh" 'C:\Program Files\cartable\cartable.exe' --prefix "$prefix" ||
    fail "the installed program failed the end-to-end case"

# --- The uninstaller while the program runs. Run in place (_?=, whose
# folder must not be quoted: from a batch file), as the installer runs an
# older one, so that its exit code is its own and not that of the copy of
# itself it would start.
printf '%s\r\n' '"C:\Program Files\cartable\uninstall.exe" /S _?=C:\Program Files\cartable' \
    'exit /b %ERRORLEVEL%' >"$work/uninstall-here.bat"
start_xvfb
unset QT_QPA_PLATFORM
"$run" --prefix "$prefix" 'C:\Program Files\cartable\cartable.exe' >"$work/running.txt" 2>&1 &
app=$!
wait_for 120 xdotool search --onlyvisible --name '^Példaprogram$' ||
    fail "the installed program did not start: $(tail -c 2000 "$work/running.txt")"
window=$(xdotool search --onlyvisible --name '^Példaprogram$' | head -n 1)
xdotool windowfocus --sync "$window"
contents >"$work/running"
join=(--join)
rc=0
"$run" --prefix "$prefix" --join cmd /c "$(winpath "$work/uninstall-here.bat")" || rc=$?
[ "$rc" -ne 0 ] || fail "the silent uninstall went on while the program ran"
contents | diff "$work/running" - >&2 || fail "the refused uninstall changed these"
[ "$(value DisplayVersion)" = "$version" ] || fail "the refused uninstall took the entry away"
join=()
click 189 52 # Kilépés
wait_for 60 sh -c "! kill -0 $app" || fail "the program did not end"
wait "$app" || true
app=""
echo "uninstall while the program runs: refused (exit code $rc), nothing changed"

"$run" --prefix "$prefix" 'C:\Program Files\cartable\uninstall.exe' /S ||
    fail "the silent uninstall failed"
contents | diff "$work/before" - >&2 || fail "the uninstall left these behind (> lines)"

# --- An older version, with a plugin this one no longer ships.
older=$work/older
cp -r "$package/cartable" "$older"
cp "$older/styles/qwindowsvistastyle.dll" "$older/styles/qolderstyle.dll"
"$here/../../scripts/windows/make-installer.sh" "$older" 0.0.9 "$package/../identity.nsh" \
    "$work/cartable-0.0.9-setup.exe" 0.0.9.30000
"$run" --prefix "$prefix" "$work/cartable-0.0.9-setup.exe" /S || fail "the older version's install failed"
[ -f "$installed/styles/qolderstyle.dll" ] || fail "the older version was not installed"
"$run" --prefix "$prefix" "$setup" /S || fail "the upgrade failed"
[ ! -e "$installed/styles/qolderstyle.dll" ] || fail "the upgrade left the older version's plugin"
same_as_zip
[ "$(value DisplayVersion)" = "$version" ] || fail "upgraded, DisplayVersion: $(value DisplayVersion)"
echo "upgrade from 0.0.9: its plugin removed"

rc=0
"$run" --prefix "$prefix" "$work/cartable-0.0.9-setup.exe" /S || rc=$?
[ "$rc" -ne 0 ] || fail "the older version's installer went on over this one"
[ "$(value DisplayVersion)" = "$version" ] && same_as_zip ||
    fail "the refused downgrade changed the installed version"
"$run" --prefix "$prefix" "$work/cartable-0.0.9-setup.exe" /S /ALLOWDOWNGRADE ||
    fail "the downgrade asked for failed"
[ "$(value DisplayVersion)" = 0.0.9 ] && [ -f "$installed/styles/qolderstyle.dll" ] ||
    fail "the downgrade asked for did not install the older version"
echo "downgrade: refused (exit code $rc), and done when asked"
"$run" --prefix "$prefix" 'C:\Program Files\cartable\uninstall.exe' /S ||
    fail "the older version's silent uninstall failed"
contents | diff "$work/before" - >&2 || fail "upgrades and downgrades left these behind (> lines)"

# Where the ordinary user the runs may switch to can read it.
if [ -n "${2:-}" ]; then
    cp "$setup" "$prefix/drive_c/setup.exe"
    CARTABLE_SETUP='C:\setup.exe' "$run" --prefix "$prefix" "$2" versionInfo:installer installerManifest ||
        fail "the installer's version information or manifest differs"
fi

echo "installer: 1 passed, 0 failed"
