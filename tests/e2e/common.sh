# SPDX-FileCopyrightText: 2026-2027 Cars developers
# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Sourced by the end-to-end scripts that drive a program's window with
# xdotool: the X server, waiting, typing, the dialogs, and record files
# written byte by byte. The scripts set $work (their folder), $xvfb (for
# their clean-up) and $window (the main window).
# shellcheck disable=SC2154 # work and the window are the scripts' own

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
start_xvfb() {
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
    # shellcheck disable=SC2034 # the scripts' clean-up ends it
    xvfb=$!
    wait_for 20 test -s "$work/display" || fail "no X server"
    DISPLAY=":$(head -n 1 "$work/display")"
    export DISPLAY
    wait_for 20 xdpyinfo || fail "the X server does not answer"
}

# Starts the program (the command is the rest of the line: a runner, then
# the program) and waits at most $1 s for its main window, which gets the
# focus.
launch() { # limit command...
    local limit=$1
    shift
    (cd "$work" && exec "$@" >"$work/out.txt" 2>&1) &
    app=$!
    wait_for "$limit" xdotool search --onlyvisible --name '^Példaprogram$' ||
        fail "the main window did not appear: $(tail -c 2000 "$work/out.txt")"
    window=$(xdotool search --onlyvisible --name '^Példaprogram$' | head -n 1)
    xdotool windowfocus --sync "$window"
}

# Waits at most $1 s for the program to end, with exit code 0.
ended_with_0() { # limit
    local rc=0
    wait_for "$1" sh -c "! kill -0 $app" || fail "the program did not end"
    wait "$app" || rc=$?
    app=""
    [ "$rc" -eq 0 ] || fail "exit code $rc: $(tail -c 2000 "$work/out.txt")"
}

# Types each field into the grid, Enter after each: one car, left to right.
type_fields() { # delay field...
    local delay=$1 field
    shift
    for field in "$@"; do
        xdotool type --delay "$delay" "$field"
        xdotool key Return
    done
}

click() { # x y inside the main window
    xdotool mousemove --window "$window" "$1" "$2" click 1
}

# Runs the rest of the line until the dialog titled $1 shows. Qt drops a
# click or key that comes while the window is still blocked by a closing
# dialog, and drops a repeat while the new dialog blocks it: so the input is
# sent again when no dialog came of it. A program whose native dialog does
# not block the window that way (Windows' own, under Wine) would take a
# repeat sent while a slow dialog starts as a second command and open a
# second dialog: there (resend_input empty) it is sent once, and the dialog
# awaited.
resend_input=${resend_input-1}
until_dialog() {
    local title=$1
    shift
    if [ -z "$resend_input" ]; then
        "$@"
        wait_for 120 xdotool search --onlyvisible --name "^$title\$" || fail "no dialog '$title'"
        return 0
    fi
    for _ in 1 2 3 4 5; do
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

# The keys that select all of a file dialog's name box, so that a name
# typed replaces the one it shows.
select_name=${select_name:-ctrl+a}

# Chooses $2 in the file dialog titled $1; with no $2, the name the dialog
# opened with.
choose_file() {
    wait_for 20 xdotool search --onlyvisible --name "^$1\$" || fail "no dialog '$1'"
    local dialog
    dialog=$(xdotool search --onlyvisible --name "^$1\$" | head -n 1)
    xdotool windowfocus --sync "$dialog"
    if [ $# -ge 2 ]; then
        xdotool key --clearmodifiers $select_name
        xdotool type --delay 5 "$2"
    fi
    xdotool key Return
    wait_for 20 sh -c "! xdotool search --onlyvisible --name '^$1\$'" || fail "dialog '$1' stayed open"
}

# OK on the error dialog $1, after a save to $work/never failed: the program
# goes on and made no file; the same save again ($2 as the dialog takes the
# name) fails again, and Esc on that dialog ends the program.
after_error_dialog() { # error_box name
    xdotool windowfocus --sync "$1"
    xdotool key Return
    wait_for 20 sh -c "! xdotool search --onlyvisible --name '^cartable\$'" || fail "OK did not close the dialog"
    kill -0 "$app" || fail "the program ended after OK"
    [ ! -e "$work/never" ] || fail "a failed save created the file"
    xdotool windowfocus --sync "$window"
    click_for_dialog "Save file as" 45 61
    choose_file "Save file as" "$2"
    wait_for 20 xdotool search --onlyvisible --name '^cartable$' || fail "no second error dialog"
    xdotool windowfocus --sync "$(xdotool search --onlyvisible --name '^cartable$' | head -n 1)"
    xdotool key Escape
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
