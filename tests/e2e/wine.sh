#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 Cars developers
# SPDX-License-Identifier: MIT
# Drives the Windows program under Wine in Xvfb with xdotool, as a person
# would: a car typed and saved through the system's save dialog, a table
# opened and saved again, the error dialog's OK and Esc, exit code 0. The
# saved files must be byte for byte what the Linux build saves. The file
# dialogs are the system's own (Wine's), which leave every check to the
# program: replacing a file asks nothing, and a folder that does not exist
# reaches the program's error dialog.
# Usage: wine.sh PATH_TO_CARTABLE_EXE [--prefix DIR]
#   --prefix DIR  run in that Wine prefix (one an installer filled) instead
#                 of a fresh one per start
# Runs the program through scripts/windows/wine-run.sh, so as root it runs
# as the ordinary user CARTABLE_WINE_USER names.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
for tool in Xvfb xdotool xdpyinfo wine; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (scripts/bootstrap.sh windows installs it)"
        exit 77
    fi
done
program=$1 # a Linux path, or a Windows one inside the prefix
[ -e "$program" ] && program=$(readlink -f "$program")
shift
runner=("$here/../../scripts/windows/wine-run.sh" "$@")
work=$(mktemp -d)
chmod 777 "$work" # the ordinary user the program may run as writes here
xvfb=""
app=""
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null && wait "$app" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=tests/e2e/common.sh
. "$here/common.sh"
# Wine's edit boxes take no Ctrl+A.
select_name="End shift+Home"
# Windows' own dialogs leave the main window taking input while they start.
resend_input=""
# What the screen showed when a step failed, where CARTABLE_E2E_SHOT names a
# .png file for it.
if [ -n "${CARTABLE_E2E_SHOT:-}" ]; then
    eval "plain_$(declare -f fail)"
    fail() { import -window root "$CARTABLE_E2E_SHOT" 2>/dev/null || true; plain_fail "$@"; }
fi

start_xvfb
unset QT_QPA_PLATFORM

# The Linux path as the program sees it, on Wine's drive Z:.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# Wine's first start in a prefix takes a while.
start_program() { launch 120 "${runner[@]}" "$program"; }

# Waits for the program to end and checks its exit code. (Wine itself
# prints notes of its own, so the output is not checked.)
expect_exit_0() { ended_with_0 60; }

# On Windows a window's left and top are its frame's: the frame is centred,
# and the client area, which is what X shows, sits below its caption.
expect_centred() { # window width height
    # shellcheck disable=SC2034 # all that xdotool sets, used or not
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$1")"
    [ "$WIDTH" -eq "$2" ] && [ "$HEIGHT" -eq "$3" ] || fail "client area ${WIDTH}x${HEIGHT}"
    [ $((X - (1024 - $2) / 2)) -ge -1 ] && [ $((X - (1024 - $2) / 2)) -le 1 ] &&
        [ "$Y" -ge $(((768 - $3) / 2 - 1)) ] && [ "$Y" -le $(((768 - $3) / 2 + 40)) ] ||
        fail "not centred: ${WIDTH}x${HEIGHT} at $X,$Y"
}

# --- A car typed into row 1 and saved through the system's save dialog.
start_program
expect_centred "$window" 370 193
type_fields 20 "Opel Astra" 90 1100 piros ABC-123
click 292 59; xdotool type "2"          # the row-count box
click 329 59                            # OK
click_for_dialog "Save file as" 45 61   # Mentés
choose_file "Save file as" "$(winpath "$work/typed")"
wait_for 20 size_is "$work/typed" 56 || fail "the saved file is not 56 bytes"
record "Opel Astra" 90 1100 "piros" "ABC-123" '\0' >"$work/typed.expected"
cmp "$work/typed" "$work/typed.expected" || fail "the saved record differs"

# --- A fixture opened through the system's open dialog shows its rows.
{ record "Trabant 601" 26 615 "kek" "AA-11" '\245'; record "Wartburg" -1 900 "" "XY" '\132'; } >"$work/fixture"
{ record "Trabant 601" 26 615 "kek" "AA-11" '\0'; record "Wartburg" -1 900 "" "XY" '\0'; } >"$work/fixture.meaningful"
chmod a+rw "$work/fixture" # Open asks for write access too
keys_for_dialog "Open existing file" ctrl+o
choose_file "Open existing file" "$(winpath "$work/fixture")"
click_for_dialog "Save file as" 45 61
choose_file "Save file as" "$(winpath "$work/again")"
wait_for 20 size_is "$work/again" 112 || fail "the re-saved file is not 112 bytes"
cmp "$work/again" "$work/fixture.meaningful" || fail "the opened rows differ"

# --- The save dialog opens with the last full path in its name box, and
# taking it as it is replaces that file without a question.
click 329 59                            # OK: the row-count box still says 2
click_for_dialog "Save file as" 45 61
choose_file "Save file as"
wait_for 20 size_is "$work/again" 56 || fail "the name box did not hold the last name"
head -c 56 "$work/fixture.meaningful" | cmp - "$work/again" || fail "the replaced file differs"

# --- A save into a folder that does not exist gets past the dialog: the
# program's error dialog answers, and OK goes on.
click_for_dialog "Save file as" 45 61
choose_file "Save file as" "$(winpath "$work/missing/car")"
wait_for 20 xdotool search --onlyvisible --name '^cartable$' || fail "no error dialog for a missing folder"
xdotool windowfocus --sync "$(xdotool search --onlyvisible --name '^cartable$' | head -n 1)"
xdotool key Return
wait_for 20 sh -c "! xdotool search --onlyvisible --name '^cartable\$'" || fail "OK did not close the dialog"
[ ! -e "$work/missing" ] || fail "the dialog or the save made the folder"

click 189 52                            # Kilépés
expect_exit_0

# --- Errors: OK goes on, Esc on a second error ends the program. The
# dialog's caption is the program file's name without ".exe".
start_program
keys_for_dialog "Save file as" ctrl+s
choose_file "Save file as" "$(winpath "$work/never")"
wait_for 20 xdotool search --onlyvisible --name '^cartable$' || fail "no error dialog"
error_box=$(xdotool search --onlyvisible --name '^cartable$' | head -n 1)
eval "$(xdotool getwindowgeometry --shell "$error_box")"
expect_centred "$error_box" "$WIDTH" "$HEIGHT"
# The dialog's frame is centred, so its place gives the caption's height;
# the main window's frame is where the form's rule puts it, with the
# client area that caption's height below.
caption=$((2 * Y + HEIGHT - 768))
eval "$(xdotool getwindowgeometry --shell "$window")"
[ $((Y - (768 - 193) / 2 - caption)) -ge -2 ] && [ $((Y - (768 - 193) / 2 - caption)) -le 2 ] ||
    fail "main window's client area at $X,$Y with a caption of $caption"
after_error_dialog "$error_box" "$(winpath "$work/never")"
expect_exit_0

echo "e2e_wine: 1 passed, 0 failed"
