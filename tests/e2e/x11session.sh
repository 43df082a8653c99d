# SPDX-FileCopyrightText: 2026-2027 Cars developers
# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# The machinery of the X11 end-to-end cases, sourced by them: an X server
# and openbox of their own and the program started in a fresh home; the
# steps a person takes in its window and dialogs are in common.sh.
# Usage: source x11session.sh PATH_TO_PROGRAM
# Exit code 77 tells CTest the test was skipped; scripts/bootstrap.sh
# installs these tools, so a full test run never skips.
for tool in Xvfb openbox xdotool xdpyinfo xprop xwininfo; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (scripts/bootstrap.sh installs it)"
        exit 77
    fi
done
program=$(readlink -f "$1")
work=$(mktemp -d)
xvfb=""
wm=""
app=""
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null || true
    [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=tests/e2e/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

start_xvfb
unset QT_QPA_PLATFORM
export LC_ALL=C.UTF-8
# A home of its own: whatever the program or its libraries write there
# (libdbus starts a bus of its own without one) stays out of the user's.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
mkdir -p "$HOME"
# A real window manager, which frames the windows with title bars.
openbox --sm-disable >"$work/openbox.txt" 2>&1 &
wm=$!
wait_for 20 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
    fail "openbox did not start: $(cat "$work/openbox.txt")"

start_program() { launch 20 "$program"; }

# Waits for the program to end and checks its exit code and silence.
expect_exit_0() {
    ended_with_0 20
    [ ! -s "$work/out.txt" ] || fail "the program printed: $(cat "$work/out.txt")"
}

# Sets X, Y, WIDTH and HEIGHT to window $1's client area on the screen.
# (xdotool's position counts a window manager's frame offset twice.)
client_of() {
    local info
    info=$(xwininfo -id "$1") || return 1
    X=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
    Y=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
    WIDTH=$(sed -n 's/^ *Width: *//p' <<<"$info")
    HEIGHT=$(sed -n 's/^ *Height: *//p' <<<"$info")
}

# Sets FX, FY, FW and FH to the frame of window $1 as the user sees it:
# the window manager's extents (_NET_FRAME_EXTENTS) around the client area.
# Fails while the window has no title bar yet.
frame_of() {
    local extents left right top bottom
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS) || return 1
    IFS=', ' read -r left right top bottom <<<"${extents#*= }"
    [ "$top" -gt 0 ] 2>/dev/null || return 1
    client_of "$1" || return 1
    # shellcheck disable=SC2034 # for the scripts that look at frames
    FX=$((X - left)) FY=$((Y - top)) FW=$((WIDTH + left + right)) FH=$((HEIGHT + top + bottom))
}

# A fixture of two records with stray bytes, opened through the real dialog
# and saved again: the saved file holds the same cars with clean padding.
open_and_resave() {
    { record "Trabant 601" 26 615 "kek" "AA-11" '\245'; record "Wartburg" -1 900 "" "XY" '\132'; } >"$work/fixture"
    { record "Trabant 601" 26 615 "kek" "AA-11" '\0'; record "Wartburg" -1 900 "" "XY" '\0'; } >"$work/fixture.meaningful"
    keys_for_dialog "Open existing file" ctrl+o
    choose_file "Open existing file" "$work/fixture"
    click_for_dialog "Save file as" 45 61
    choose_file "Save file as" "$work/again"
    wait_for 20 size_is "$work/again" 112 || fail "the re-saved file is not 112 bytes"
    cmp "$work/again" "$work/fixture.meaningful" || fail "the opened rows differ"
}
