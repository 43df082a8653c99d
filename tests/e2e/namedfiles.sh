#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 Cars developers
# SPDX-License-Identifier: MIT
# The real program's command line, and files named at start, under Xvfb
# and openbox: --help and --version without any display, a file named at
# start, a missing one, and a save refused on a number cell, mended by
# typing after OK.
# Usage: namedfiles.sh PATH_TO_PROGRAM
set -euo pipefail
# shellcheck source=tests/e2e/x11session.sh
source "$(dirname "$0")/x11session.sh" "$1"

# --- The command line's answers need no display at all.
no_display() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" "$@"; }
rc=0
no_display --version >"$work/stdout" 2>"$work/stderr" || rc=$?
[ "$rc" -eq 0 ] || fail "--version: exit code $rc: $(cat "$work/stderr")"
grep -qx 'cartable [0-9][0-9.]*' "$work/stdout" || fail "--version printed: $(cat "$work/stdout")"
[ ! -s "$work/stderr" ] || fail "--version wrote to stderr: $(cat "$work/stderr")"
rc=0
no_display -platform xcb --help >"$work/stdout" 2>"$work/stderr" || rc=$?
[ "$rc" -eq 0 ] || fail "--help: exit code $rc: $(cat "$work/stderr")"
grep -q '^Usage: cartable \[OPTION\]... \[FILE\]$' "$work/stdout" || fail "--help printed: $(cat "$work/stdout")"
rc=0
no_display --no-such-option >"$work/stdout" 2>"$work/stderr" || rc=$?
[ "$rc" -eq 2 ] || fail "an unknown option: exit code $rc"
[ ! -s "$work/stdout" ] || fail "an unknown option printed on stdout: $(cat "$work/stdout")"
grep -q "unknown option '--no-such-option'" "$work/stderr" || fail "an unknown option: $(cat "$work/stderr")"

# Waits until the main window is active again, once a dialog has gone.
main_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$window" ]; }
back_in_main() { wait_for 20 main_active || fail "the main window is not active again"; }

# --- A file named at start opens as Open opens it; the Open dialog then
# starts with its name: choosing what it shows opens it again.
{ record "Trabant 601" 26 615 "kek" "AA-11" '\245'; record "Wartburg" -1 900 "" "XY" '\132'; } >"$work/fixture"
{ record "Trabant 601" 26 615 "kek" "AA-11" '\0'; record "Wartburg" -1 900 "" "XY" '\0'; } >"$work/fixture.meaningful"
launch 20 "$program" -platform xcb "$work/fixture"
keys_for_dialog "Open existing file" ctrl+o
choose_file "Open existing file"
back_in_main
keys_for_dialog "Save file as" ctrl+s
choose_file "Save file as" "$work/again"
wait_for 20 size_is "$work/again" 112 || fail "the file named at start did not load: no 112 bytes saved"
cmp "$work/again" "$work/fixture.meaningful" || fail "the file named at start loaded other rows"
click 189 52 # Kilépés
expect_exit_0

# --- A missing file: Open's error dialog, OK, and the table as at start,
# whose first row takes a car typed and whose Save stops on the first
# empty number cell; typing mends the cell Save made current.
launch 20 "$program" "$work/missing.dat"
wait_for 20 xdotool search --onlyvisible --name '^cartable$' || fail "no error dialog for a missing file"
xdotool windowfocus --sync "$(xdotool search --onlyvisible --name '^cartable$' | head -n 1)"
xdotool key Return
wait_for 20 sh -c "! xdotool search --onlyvisible --name '^cartable\$'" || fail "OK did not close the dialog"
back_in_main
type_fields 5 "Opel Astra" 9x 1100 piros ABC-123
click 292 59; xdotool type "2" # the row-count box
click 329 59                   # OK: one car left
keys_for_dialog "Save file as" ctrl+s
choose_file "Save file as" "$work/typed"
wait_for 20 xdotool search --onlyvisible --name '^cartable$' || fail "no error dialog for 9x"
xdotool windowfocus --sync "$(xdotool search --onlyvisible --name '^cartable$' | head -n 1)"
xdotool key Return
wait_for 20 sh -c "! xdotool search --onlyvisible --name '^cartable\$'" || fail "OK did not close the dialog"
[ ! -e "$work/typed" ] || fail "a refused save made the file"
back_in_main
type_fields 5 90 # into the refused cell, which has the keys
keys_for_dialog "Save file as" ctrl+s
choose_file "Save file as" "$work/typed"
wait_for 20 size_is "$work/typed" 56 || fail "the mended table did not save"
record "Opel Astra" 90 1100 "piros" "ABC-123" '\0' >"$work/typed.expected"
cmp "$work/typed" "$work/typed.expected" || fail "the mended record differs"
click 189 52 # Kilépés
expect_exit_0

echo "namedfiles: 1 passed, 0 failed"
