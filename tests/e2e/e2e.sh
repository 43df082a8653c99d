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

fail() { echo "FAIL: $*" >&2; exit 1; }

# Waits until a command succeeds, at most $1 seconds.
wait_for() {
    local limit=$1; shift
    local deadline=$((SECONDS + limit))
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.05
    done
}

# Our own X server, on a display it picks itself (so parallel runs never
# share one); -noreset, or it would refuse connections while it resets
# after each last client, such as xdpyinfo below, disconnects.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
wait_for 20 test -s "$work/display" || fail "no X server"
export DISPLAY=":$(head -n 1 "$work/display")"
wait_for 20 xdpyinfo || fail "the X server does not answer"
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

click() { # x y inside the main window
    xdotool mousemove --window "$window" "$1" "$2" click 1
}

# Runs the rest of the line until the dialog titled $1 shows: a click or key
# that comes while the window is still blocked by a closing dialog is dropped.
until_dialog() {
    local title=$1 attempt
    shift
    for attempt in 1 2 3 4 5; do
        "$@"
        wait_for 4 xdotool search --onlyvisible --name "^$title\$" && return 0
    done
    fail "no dialog '$title'"
}
click_for_dialog() { until_dialog "$1" click "$2" "$3"; }
# Presses keys $2... in the main window until the dialog titled $1 shows.
keys_for_dialog() {
    local title=$1
    shift
    until_dialog "$title" sh -c 'xdotool windowfocus --sync "$0" && xdotool key "$@"' "$window" "$@"
}

# Chooses $2 in the file dialog titled $1.
choose_file() {
    wait_for 20 xdotool search --onlyvisible --name "^$1\$" || fail "no dialog '$1'"
    local dialog
    dialog=$(xdotool search --onlyvisible --name "^$1\$" | head -n 1)
    xdotool windowfocus --sync "$dialog"
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 5 "$2"
    xdotool key Return
    wait_for 20 sh -c "! xdotool search --onlyvisible --name '^$1\$'" || fail "dialog '$1' stayed open"
}

size_is() { [ -f "$1" ] && [ "$(stat -c %s "$1")" -eq "$2" ]; }

# A record: make and model, horsepower, weight, colour, plate; the bytes
# that carry no meaning are filled with $6 (octal escape).
record() {
    local pad=$6
    field() { # text capacity
        local text=$1 cap=$2 i
        printf "\\$(printf %03o ${#text})%s" "$text"
        for ((i = ${#text}; i < cap; i++)); do printf "$pad"; done
    }
    int32() { # little-endian
        local v=$(( $1 & 0xFFFFFFFF ))
        printf "\\$(printf %03o $((v & 255)))\\$(printf %03o $(((v >> 8) & 255)))\\$(printf %03o $(((v >> 16) & 255)))\\$(printf %03o $(((v >> 24) & 255)))"
    }
    field "$1" 30; printf "$pad"; int32 "$2"; int32 "$3"; field "$4" 7; field "$5" 7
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

xdotool type --delay 5 "Opel Astra"; xdotool key Return
xdotool type --delay 5 "90"; xdotool key Return
xdotool type --delay 5 "1100"; xdotool key Return
xdotool type --delay 5 "piros"; xdotool key Return
xdotool type --delay 5 "ABC-123"; xdotool key Return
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
