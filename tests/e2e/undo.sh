#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 Cars developers
# SPDX-License-Identifier: MIT
# Undo and redo in the real program under Xvfb and openbox, through the
# keys and the grid's context menu, as a person would use them, also of
# rows inserted, deleted and sorted.
# Usage: undo.sh PATH_TO_PROGRAM
set -euo pipefail
# shellcheck source=tests/e2e/x11session.sh
source "$(dirname "$0")/x11session.sh" "$1"

# The program's windows that show: the main one, and a menu while it is open.
shown_windows() { xdotool search --onlyvisible --pid "$app" 2>/dev/null | wc -l; }
menu_shown() { [ "$(shown_windows)" -gt "$1" ]; }
menu_gone() { [ "$(shown_windows)" -le "$1" ]; }

# Chooses an item of the grid's context menu, opened at x, y: $3 Down keys
# and Return.
from_menu() { # x y downs
    local before
    before=$(shown_windows)
    xdotool mousemove --window "$window" "$1" "$2" click 3
    wait_for 10 menu_shown "$before" || fail "no context menu"
    local i
    for ((i = 0; i < $3; i++)); do xdotool key Down; done
    xdotool key Return
    wait_for 10 menu_gone "$before" || fail "the context menu stayed open"
}

# Keys typed while a closing dialog still holds the window are dropped:
# they wait until the dialog is hidden and the main window active again.
main_active() { [ "$(shown_windows)" -le "$main_windows" ] && [ "$(xdotool getactivewindow 2>/dev/null)" = "$window" ]; }
back_in_main() { wait_for 10 main_active || fail "the main window is not active"; }

# Saves through Ctrl+S as $1 and compares it with $2.
saved_as() { # name expected
    keys_for_dialog "Save file as" ctrl+s
    choose_file "Save file as" "$work/$1"
    back_in_main
    wait_for 20 size_is "$work/$1" "$(stat -c %s "$2")" || fail "$1: not the size expected"
    cmp "$work/$1" "$2" || fail "$1: the saved cars differ: $(od -c "$work/$1" | head -5)"
}

start_program
main_windows=$(shown_windows) # what shows with no dialog open
{ record "Trabant 601" 26 615 "kek" "AA-11" '\0'; record "Wartburg" 50 900 "" "XY" '\0'; } >"$work/cars"
{ record "Lada" 26 615 "kek" "AA-11" '\0'; record "Wartburg" 50 900 "" "XY" '\0'; } >"$work/edited"
keys_for_dialog "Open existing file" ctrl+o
choose_file "Open existing file" "$work/cars"
back_in_main

# A slip on each side of a Save: an edit of row 1, saved, then a row count
# of 1, which leaves no car.
xdotool type --delay 20 "Lada"
xdotool key Return
saved_as slip1 "$work/edited"
click 292 59; xdotool type "1" # the row-count box
click 329 59                   # OK
: >"$work/none"
saved_as slip2 "$work/none"

# Ctrl+Z where the grid has the focus brings the cars back, and the menu's
# first item, Undo, takes the edit back, past the Save.
click 200 170
xdotool key ctrl+z
saved_as undone1 "$work/edited"
from_menu 60 110 1
saved_as undone2 "$work/cars"

# Redo by the key and by the menu's second item.
click 200 170
xdotool key ctrl+shift+z
saved_as redone1 "$work/edited"
from_menu 60 110 2
saved_as redone2 "$work/none"

# Rows: one inserted above the first car with Ctrl++, the first car
# deleted with Ctrl+-, the cars sorted by make with clicks on its heading,
# each undone with Ctrl+Z.
record "Wartburg" 50 900 "" "XY" '\0' >"$work/second"
{ record "Wartburg" 50 900 "" "XY" '\0'; record "Trabant 601" 26 615 "kek" "AA-11" '\0'; } >"$work/reversed"
keys_for_dialog "Open existing file" ctrl+o
choose_file "Open existing file" "$work/cars"
back_in_main
# Clicks one after another land apart: one on the spot of the last is a
# double-click.
click 32 110 # the first car's make
xdotool key ctrl+plus ctrl+z
saved_as inserted "$work/cars"
click 16 110
xdotool key ctrl+minus
saved_as deleted "$work/second"
click 200 170
xdotool key ctrl+z
saved_as undeleted "$work/cars"
click 16 90 # the heading of make: ascending, as they are
click 48 90 # and descending
saved_as descending "$work/reversed"
click 200 170
xdotool key ctrl+z
saved_as ascending "$work/cars"
click 200 170
xdotool key ctrl+z # the first sort, which left them as they were
saved_as unsorted "$work/cars"

click 189 52 # Kilépés
expect_exit_0
echo "e2e undo: 1 passed, 0 failed"
