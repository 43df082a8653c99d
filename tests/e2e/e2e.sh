#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 Cars developers
# SPDX-License-Identifier: MIT
# Drives the real program under Xvfb and openbox with xdotool, as a person
# would.
# Usage: e2e.sh PATH_TO_PROGRAM
set -euo pipefail
# shellcheck source=tests/e2e/x11session.sh
source "$(dirname "$0")/x11session.sh" "$1"

# --- A car typed into row 1 and saved through the real dialog.
start_program
# Its client area is centred as if it had no frame: the frame sits above it.
client_of "$window"
[ "${WIDTH}x${HEIGHT} at $X,$Y" = "370x193 at $(((1024 - 370) / 2)),$(((768 - 193) / 2))" ] ||
    fail "client area not centred: ${WIDTH}x${HEIGHT} at $X,$Y"
# The taskbar shows the program file's name, the title bar the caption.
xprop -id "$window" _NET_WM_ICON_NAME | grep -qx '_NET_WM_ICON_NAME(UTF8_STRING) = "cartable"' ||
    fail "icon name: $(xprop -id "$window" _NET_WM_ICON_NAME)"
xprop -id "$window" _NET_WM_NAME | grep -qx '_NET_WM_NAME(UTF8_STRING) = "Példaprogram"' ||
    fail "title: $(xprop -id "$window" _NET_WM_NAME)"
# The window's class is the one the desktop entry names, by which a dock
# matches the window to the entry's launcher.
class=$(sed -n 's/^StartupWMClass=//p' "$(dirname "$0")/../../packaging/org.example.cartable.desktop")
xprop -id "$window" WM_CLASS | grep -qx "WM_CLASS(STRING) = \"cartable\", \"$class\"" ||
    fail "class: $(xprop -id "$window" WM_CLASS), the desktop entry's StartupWMClass: $class"
# Its own icon, in each size rendered for the icon theme: _NET_WM_ICON holds
# each one's width and height, then its pixels.
icons=$(xprop -id "$window" -notype -f _NET_WM_ICON 32c '=$0+' _NET_WM_ICON | cut -d= -f2 |
    tr -d ' ' | tr , '\n' | awk 'skip { skip--; next } !w { w = $1; next }
        { print w "x" $1; skip = w * $1; w = 0 }' | sort -n | paste -sd ' ')
[ "$icons" = "16x16 22x22 24x24 32x32 48x48 64x64 128x128 256x256" ] ||
    fail "window icons: ${icons:-none}"

type_fields 5 "Opel Astra" 90 1100 piros ABC-123
click 292 59; xdotool type "2"          # the row-count box
click 329 59                            # OK
click_for_dialog "Save file as" 45 61   # Mentés
choose_file "Save file as" "$work/typed"
wait_for 20 size_is "$work/typed" 56 || fail "the saved file is not 56 bytes"
record "Opel Astra" 90 1100 "piros" "ABC-123" '\0' >"$work/typed.expected"
cmp "$work/typed" "$work/typed.expected" || fail "the saved record differs"

# --- A fixture opened through the real dialog shows its rows.
open_and_resave

click 189 52                            # Kilépés
expect_exit_0

# --- Errors: OK goes on, Esc on a second error ends the program. Ctrl+S
# saves as the button does.
start_program
keys_for_dialog "Save file as" ctrl+s
choose_file "Save file as" "$work/never"
wait_for 20 xdotool search --onlyvisible --name '^cartable$' || fail "no error dialog"
error_box=$(xdotool search --onlyvisible --name '^cartable$' | head -n 1)
# The dialog as the user sees it, title bar included, is centred on the
# screen within a pixel, once it has moved into place around its frame.
frame_centred() {
    frame_of "$error_box" || return 1
    local dx=$((2 * FX + FW - 1024)) dy=$((2 * FY + FH - 768))
    [ "$dx" -ge -2 ] && [ "$dx" -le 2 ] && [ "$dy" -ge -2 ] && [ "$dy" -le 2 ]
}
wait_for 5 frame_centred ||
    fail "error dialog's frame not centred: $(frame_of "$error_box" && echo "${FW}x${FH} at $FX,$FY")"
after_error_dialog "$error_box" "$work/never"
expect_exit_0

echo "e2e: 1 passed, 0 failed"
