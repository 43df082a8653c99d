#!/usr/bin/env bash
# The Windows installer under Wine, as an administrator would use it: a
# silent install (/S) puts the program and its Start-menu entry in place,
# the installed program passes the end-to-end case, and a silent uninstall
# leaves nothing of it behind.
# Usage: installer.sh PATH_TO_SETUP_EXE   (scripts/windows/package.sh makes it)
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
    styles/qwindowsvistastyle.dll qt.conf uninstall.exe; do
    [ -f "$installed/$file" ] || fail "not installed: $file"
done
menu=$prefix/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/cartable
[ -f "$menu/cartable.lnk" ] || fail "no Start-menu entry"

"$here/wine.sh" 'C:\Program Files\cartable\cartable.exe' --prefix "$prefix" ||
    fail "the installed program failed the end-to-end case"

"$run" --prefix "$prefix" 'C:\Program Files\cartable\uninstall.exe' /S ||
    fail "the silent uninstall failed"
contents >"$work/after"
diff "$work/before" "$work/after" >&2 || fail "the uninstall left these behind (> lines)"

echo "installer: 1 passed, 0 failed"
