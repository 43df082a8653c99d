#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 Cars developers
# SPDX-License-Identifier: MIT
# The real program as a native Wayland client of Weston, whose X11 back end
# runs inside an Xvfb of our own, so that xdotool's keys reach it: a car is
# typed and saved, then the compositor maximises the window and makes it
# full screen. The program must take each size it is given and go on with
# its table. What the client and Weston say to each other is read from the
# client's protocol log (WAYLAND_DEBUG). The window's app_id names the
# desktop entry in packaging/, by which the compositor finds its name and
# icon.
# Usage: wayland.sh PATH_TO_PROGRAM
set -euo pipefail
program=$(readlink -f "$1")
entry=$(basename "$(dirname "$0")"/../../packaging/*.desktop .desktop)
for tool in Xvfb xdotool weston; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
compgen -G "/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so" >/dev/null ||
    { echo "SKIP: Qt's Wayland platform plugin (qt6-wayland) is not installed"; exit 77; }

work=$(mktemp -d)
pids=()
cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    grep -E 'configure|set_window_geometry|error' "$work/wayland.log" 2>/dev/null | tail -n 20 >&2
    exit 1
}
wait_for() { # seconds command...
    local deadline=$((SECONDS + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.05
    done
}

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
wait_for 20 test -s "$work/display" || fail "no X server"
DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY
export XDG_RUNTIME_DIR="$work/run" WAYLAND_DISPLAY=cartable-test LC_ALL=C.UTF-8
mkdir -m 700 "$XDG_RUNTIME_DIR"
weston --backend=x11-backend.so --use-pixman --no-config --idle-time=0 --width=1024 \
    --height=768 --socket="$WAYLAND_DISPLAY" >"$work/weston.log" 2>&1 &
pids+=($!)
wait_for 20 test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" || fail "Weston did not start"
wait_for 20 xdotool search --class '^Weston Compositor$' || fail "no Weston output window"
xdotool windowfocus --sync "$(xdotool search --class '^Weston Compositor$' | head -n 1)"

(cd "$work" && QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=1 exec "$program" >"$work/wayland.log" 2>&1) &
app=$!
pids+=("$app")

log_lines() { wc -l <"$work/wayland.log"; }
# Whether, after line $1 of the log, the regular expression $2 shows up.
logged_after() { tail -n +"$(($1 + 1))" "$work/wayland.log" | grep -qE "$2"; }
# Waits for the keyboard to come to one of our windows after line $1.
wait_keyboard() { wait_for 20 logged_after "$1" 'wl_keyboard@[0-9]+\.enter' || fail "$2"; }

wait_keyboard 0 "the window never got the keyboard"
toplevel=$(grep -oE 'get_toplevel\(new id xdg_toplevel@[0-9]+' "$work/wayland.log" | head -n 1 |
    grep -oE '[0-9]+$')
surface=$(grep -oE 'get_xdg_surface\(new id xdg_surface@[0-9]+' "$work/wayland.log" | head -n 1 |
    grep -oE '[0-9]+$')
app_id=$(grep -oE "xdg_toplevel@$toplevel\.set_app_id\(\"[^\"]*\"\)" "$work/wayland.log" | head -n 1)
[ "$app_id" = "xdg_toplevel@$toplevel.set_app_id(\"$entry\")" ] ||
    fail "the window's app_id is not $entry: ${app_id:-none}"
echo "app_id: $entry"
# The window geometry the client last gave its main window.
geometry() {
    grep -oE "xdg_surface@$surface\.set_window_geometry\([0-9, ]+\)" "$work/wayland.log" | tail -n 1 |
        grep -oE '[0-9]+, [0-9]+\)$' | tr -d ' )' | tr , x
}

# Saves through Ctrl+S and the real dialog into $1.
save_as() {
    local mark
    mark=$(log_lines)
    xdotool key --clearmodifiers ctrl+s
    wait_for 20 logged_after "$mark" 'set_title\("Save file as"\)' ||
        fail "no save dialog: $(kill -0 "$app" 2>/dev/null && echo running || echo the program is gone)"
    wait_keyboard "$mark" "the save dialog never got the keyboard"
    mark=$(log_lines)
    xdotool key --clearmodifiers ctrl+a # the name box holds the last name chosen
    xdotool type --delay 5 "$1"
    xdotool key Return
    wait_keyboard "$mark" "the keyboard did not come back after saving"
    wait_for 20 test -s "$1" || fail "nothing saved in $1"
}

# Has the compositor change the window's state with keys $1, then waits
# for the sized configure and for the client to take exactly that size.
compositor_sets() {
    local mark size
    mark=$(log_lines)
    xdotool key --clearmodifiers "$1"
    wait_for 20 logged_after "$mark" "xdg_toplevel@$toplevel\.configure\([1-9][0-9]*, [1-9]" ||
        fail "$1: no sized configure"
    size=$(tail -n +"$((mark + 1))" "$work/wayland.log" |
        grep -oE "xdg_toplevel@$toplevel\.configure\([0-9]+, [0-9]+" | tail -n 1 |
        grep -oE '[0-9]+, [0-9]+$' | tr -d ' ' | tr , x)
    wait_for 20 sh -c "[ \"\$(grep -oE 'xdg_surface@$surface\.set_window_geometry\([0-9, ]+\)' \
        '$work/wayland.log' | tail -n 1)\" = 'xdg_surface@$surface.set_window_geometry(0, 0, ${size/x/, })' ]" ||
        fail "$1: configured $size, the client answered $(geometry)"
    echo "$1: configured $size, taken"
    # Still there, with its table: it saves the same record again.
    saves=$((saves + 1))
    save_as "$work/saved-$saves"
    cmp "$work/saved-$saves" "$work/typed.expected" || fail "$1: the table changed"
}

xdotool type --delay 5 "Opel Astra"; xdotool key Return
xdotool type --delay 5 "90"; xdotool key Return
xdotool type --delay 5 "1100"; xdotool key Return
xdotool type --delay 5 "piros"; xdotool key Return
xdotool type --delay 5 "ABC-123"; xdotool key Return
xdotool key Tab Tab Tab Tab; xdotool type "2"; xdotool key Tab space # two rows, OK
save_as "$work/typed"
# The record: make and model, horsepower, weight, colour, plate (56 bytes).
{
    printf '\012Opel Astra'; head -c 20 /dev/zero; printf '\000'
    printf '\132\000\000\000\114\004\000\000\005piros\000\000\007ABC-123'
} >"$work/typed.expected"
cmp "$work/typed" "$work/typed.expected" || fail "the saved record differs"

normal=$(geometry)
saves=0
compositor_sets super+shift+m # maximised
compositor_sets super+shift+f # full screen
compositor_sets super+shift+f # maximised again
# Not maximised: the client chooses, and takes its width and height back.
xdotool key --clearmodifiers super+shift+m
wait_for 20 sh -c "[ \"\$(grep -oE 'xdg_surface@$surface\.set_window_geometry\([0-9, ]+\)' \
    '$work/wayland.log' | tail -n 1)\" = 'xdg_surface@$surface.set_window_geometry(0, 0, ${normal/x/, })' ]" ||
    fail "back to normal: $(geometry), at start $normal"
echo "normal again: $normal"
echo "wayland: 1 passed, 0 failed"
