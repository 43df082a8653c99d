#!/usr/bin/env bash
# Drives the real program under Xvfb with xdotool, as a person would.
# Usage: e2e.sh PATH_TO_PROGRAM
set -euo pipefail
# Exit code 77 tells CTest the test was skipped; scripts/bootstrap.sh
# installs both tools, so a full test run never skips.
for tool in Xvfb xdotool xdpyinfo; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (scripts/bootstrap.sh installs it)"
        exit 77
    fi
done
program=$(readlink -f "$1")
work=$(mktemp -d)
xvfb=""
app=""
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

. "$(dirname "$0")/common.sh"

start_xvfb
unset QT_QPA_PLATFORM
export LC_ALL=C.UTF-8
# A home of its own: whatever the program or its libraries write there
# (libdbus starts a bus of its own without one) stays out of the user's.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
mkdir -p "$HOME"

start_program() {
    (cd "$work" && exec "$program" >"$work/out.txt" 2>&1) &
    app=$!
    wait_for 20 xdotool search --onlyvisible --name '^Példaprogram$' || fail "the main window did not appear"
    window=$(xdotool search --onlyvisible --name '^Példaprogram$' | head -n 1)
    xdotool windowfocus --sync "$window"
}

# Waits for the program to end and checks its exit code and silence.
expect_exit_0() {
    local rc=0
    wait_for 20 sh -c "! kill -0 $app" || fail "the program did not end"
    wait "$app" || rc=$?
    app=""
    [ "$rc" -eq 0 ] || fail "exit code $rc: $(head -c 3000 "$work/out.txt")"
    [ ! -s "$work/out.txt" ] || fail "the program printed: $(cat "$work/out.txt")"
}

# --- A car typed into row 1 and saved through the real dialog.
start_program
geometry=$(xdotool getwindowgeometry "$window")
echo "$geometry" | grep -q "Geometry: 370x193" || fail "client area: $geometry"
echo "$geometry" | grep -q "Position: $(((1024 - 370) / 2)),$(((768 - 193) / 2))" || fail "not centred: $geometry"
# The taskbar shows the program file's name, the title bar the caption.
xprop -id "$window" _NET_WM_ICON_NAME | grep -qx '_NET_WM_ICON_NAME(UTF8_STRING) = "cartable"' ||
    fail "icon name: $(xprop -id "$window" _NET_WM_ICON_NAME)"
xprop -id "$window" _NET_WM_NAME | grep -qx '_NET_WM_NAME(UTF8_STRING) = "Példaprogram"' ||
    fail "title: $(xprop -id "$window" _NET_WM_NAME)"

type_fields 5 "Opel Astra" 90 1100 piros ABC-123
click 292 59; xdotool type "2"          # the row-count box
click 329 59                            # OK
click_for_dialog "Save file as" 45 61   # Mentés
choose_file "Save file as" "$work/typed"
wait_for 20 size_is "$work/typed" 56 || fail "the saved file is not 56 bytes"
record "Opel Astra" 90 1100 "piros" "ABC-123" '\0' >"$work/typed.expected"
cmp "$work/typed" "$work/typed.expected" || fail "the saved record differs"

# --- A fixture opened through the real dialog shows its rows.
{ record "Trabant 601" 26 615 "kek" "AA-11" '\245'; record "Wartburg" -1 900 "" "XY" '\132'; } >"$work/fixture"
{ record "Trabant 601" 26 615 "kek" "AA-11" '\0'; record "Wartburg" -1 900 "" "XY" '\0'; } >"$work/fixture.meaningful"
keys_for_dialog "Open existing file" ctrl+o
choose_file "Open existing file" "$work/fixture"
click_for_dialog "Save file as" 45 61
choose_file "Save file as" "$work/again"
wait_for 20 size_is "$work/again" 112 || fail "the re-saved file is not 112 bytes"
cmp "$work/again" "$work/fixture.meaningful" || fail "the opened rows differ"

click 189 52                            # Kilépés
expect_exit_0

# --- Errors: OK goes on, Esc on a second error ends the program. Ctrl+S
# saves as the button does.
start_program
keys_for_dialog "Save file as" ctrl+s
choose_file "Save file as" "$work/never"
wait_for 20 xdotool search --onlyvisible --name '^cartable$' || fail "no error dialog"
error_box=$(xdotool search --onlyvisible --name '^cartable$' | head -n 1)
# Centred on the screen within a pixel.
eval "$(xdotool getwindowgeometry --shell "$error_box")"
[ $((2 * X + WIDTH - 1024)) -ge -2 ] && [ $((2 * X + WIDTH - 1024)) -le 2 ] &&
    [ $((2 * Y + HEIGHT - 768)) -ge -2 ] && [ $((2 * Y + HEIGHT - 768)) -le 2 ] ||
    fail "error dialog not centred: ${WIDTH}x${HEIGHT} at $X,$Y"
xdotool windowfocus --sync "$error_box"
xdotool key Return
wait_for 20 sh -c "! xdotool search --onlyvisible --name '^cartable\$'" || fail "OK did not close the dialog"
kill -0 "$app" || fail "the program ended after OK"
[ ! -e "$work/never" ] || fail "a failed save created the file"
xdotool windowfocus --sync "$window"
click_for_dialog "Save file as" 45 61
choose_file "Save file as" "$work/never"
wait_for 20 xdotool search --onlyvisible --name '^cartable$' || fail "no second error dialog"
xdotool windowfocus --sync "$(xdotool search --onlyvisible --name '^cartable$' | head -n 1)"
xdotool key Escape
expect_exit_0

echo "e2e: 1 passed, 0 failed"
