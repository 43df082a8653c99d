#!/usr/bin/env bash
# The Windows installer under Wine, as an administrator would use it: a
# silent install (/S) puts the program and its Start-menu entry in place and
# lists it for Windows with its publisher, icon, version and size, the
# installed program passes the end-to-end case, and a silent uninstall
# leaves nothing of it behind. With the resource test program, the
# installer's own version information is read back too.
# Usage: installer.sh PATH_TO_SETUP_EXE [PATH_TO_TST_APP_WIN_EXE]
#        (scripts/windows/package.sh makes the installer)
# Environment: CARTABLE_PUBLISHER, the publisher it must list
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
for tool in Xvfb xdotool wine; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (scripts/bootstrap.sh windows installs it)"
        exit 77
    fi
done
setup=$(readlink -f "$1")
run=$here/../../scripts/windows/wine-run.sh
work=$(mktemp -d)
chmod 755 "$work" # the ordinary user the runs may switch to reaches its prefix
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

# What is in the prefix's C: drive, leaving out what Wine itself changes
# from run to run (temporary files, its own logs).
contents() {
    (cd "$prefix/drive_c" && find . ! -path './users/*/Temp*' ! -path './windows/temp*' \
        ! -path './windows/Installer*' ! -name '*.log' | sort)
}

"$run" --prefix "$prefix" cmd /c exit 0 || fail "the prefix could not be made"
contents >"$work/before"

"$run" --prefix "$prefix" "$setup" /S || fail "the silent install failed"
installed=$prefix/drive_c/Program\ Files/cartable
for file in cartable.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll libstdc++-6.dll \
    libgcc_s_seh-1.dll libwinpthread-1.dll platforms/qwindows.dll \
    styles/qwindowsvistastyle.dll qt.conf copyright.txt uninstall.exe; do
    [ -f "$installed/$file" ] || fail "not installed: $file"
done
# The portable .zip beside it holds the same files, and neither ships the
# Linux ones (desktop entry, AppStream data, manual page: share/).
zip=${setup%-setup.exe}-windows-x64.zip
diff <(unzip -Z1 "$zip" | grep -v '/$' | sed 's|^cartable/||' | LC_ALL=C sort) \
    <(cd "$installed" && find . -type f ! -name uninstall.exe | sed 's|^\./||' | LC_ALL=C sort) >&2 ||
    fail "the .zip (<) and the installer (>) ship different files"
[ ! -e "$installed/share" ] || fail "Linux files shipped: $(cd "$installed" && find share -type f)"
menu=$prefix/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/cartable
[ -f "$menu/cartable.lnk" ] || fail "no Start-menu entry"

# What Settings' list of apps shows of it.
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\cartable'
listed=$("$run" --prefix "$prefix" reg query "$key" | tr -d '\r')
value() { sed -n "s/^ *$1 *REG_[A-Z]* *//p" <<<"$listed"; }
version=$(basename "$setup" | sed -n 's/^cartable-\(.*\)-setup\.exe$/\1/p')
[ "$(value DisplayVersion)" = "$version" ] || fail "DisplayVersion: $(value DisplayVersion)"
[ "$(value Publisher)" = "${CARTABLE_PUBLISHER:?}" ] || fail "Publisher: $(value Publisher)"
[ "$(value DisplayIcon)" = 'C:\Program Files\cartable\cartable.exe' ] ||
    fail "DisplayIcon: $(value DisplayIcon)"
# In KiB; within 5% of what the files take.
size=$(($(value EstimatedSize)))
files=$(du -sk --apparent-size "$installed" | cut -f1)
[ $((size * 20)) -ge $((files * 19)) ] && [ $((size * 20)) -le $((files * 21)) ] ||
    fail "EstimatedSize: $size KiB, the files $files KiB"
echo "listed: version $version, publisher ${CARTABLE_PUBLISHER}, size $size KiB"

"$here/wine.sh" 'C:\Program Files\cartable\cartable.exe' --prefix "$prefix" ||
    fail "the installed program failed the end-to-end case"

"$run" --prefix "$prefix" 'C:\Program Files\cartable\uninstall.exe' /S ||
    fail "the silent uninstall failed"
contents >"$work/after"
diff "$work/before" "$work/after" >&2 || fail "the uninstall left these behind (> lines)"

# Where the ordinary user the runs may switch to can read it.
if [ -n "${2:-}" ]; then
    cp "$setup" "$prefix/drive_c/setup.exe"
    CARTABLE_SETUP='C:\setup.exe' "$run" --prefix "$prefix" "$2" versionInfo:installer ||
        fail "the installer's version information differs"
fi

echo "installer: 1 passed, 0 failed"
