#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 Cars developers
# SPDX-License-Identifier: MIT
# Starts the program under Xvfb and saves a picture of its window.
# Usage: scripts/screenshot.sh [output.png]          the window at start
#                                                    (default: docs/window.png)
#        scripts/screenshot.sh --dark [output.png]   under qt6ct's "darker" colour
#                                                    scheme with a table loaded
#                                                    (default: docs/window-dark.png)
. "$(dirname "$0")/lib/errtrap.sh"
cd "$(dirname "$0")/.."
dark=""
[ "${1:-}" = "--dark" ] && { dark=1; shift; }
out=${1:-docs/window${dark:+-dark}.png}
scripts/bootstrap.sh run screenshot
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null

work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
app=""
trap 'kill $app $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done

if [ -n "$dark" ]; then
    # The palette a qt6ct user with the "darker" scheme gets.
    mkdir -p "$work/config/qt6ct"
    printf '[Appearance]\ncustom_palette=true\ncolor_scheme_path=%s\nstyle=Fusion\n' \
        /usr/share/qt6ct/colors/darker.conf >"$work/config/qt6ct/qt6ct.conf"
    export QT_QPA_PLATFORMTHEME=qt6ct XDG_CONFIG_HOME="$work/config"
fi
build/release/app/cartable &
app=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name 'Példaprogram' | head -n 1)

if [ -n "$dark" ]; then
    # Three cars, opened through the program's own Open dialog.
    record() { # make-and-model horsepower weight colour plate
        local text
        printf "\\$(printf %03o ${#1})%s" "$1"; head -c $((30 - ${#1})) /dev/zero; printf '\0'
        for v in "$2" "$3"; do
            printf "\\$(printf %03o $((v & 255)))\\$(printf %03o $(((v >> 8) & 255)))\\0\\0"
        done
        for text in "$4" "$5"; do
            printf "\\$(printf %03o ${#text})%s" "$text"; head -c $((7 - ${#text})) /dev/zero
        done
    }
    {
        record "Opel Astra" 90 1100 piros ABC-123
        record "Trabant 601" 26 615 kek AA-11
        record "Skoda Octavia" 110 1300 feher XY-777
    } >"$work/cars"
    xdotool windowfocus --sync "$window"
    xdotool key ctrl+o
    timeout 20 xdotool search --sync --onlyvisible --name '^Open existing file$' >/dev/null
    xdotool windowfocus --sync "$(xdotool search --onlyvisible --name '^Open existing file$' | head -n 1)"
    xdotool type --delay 5 "$work/cars"
    xdotool key Return
    for _ in $(seq 100); do
        xdotool search --onlyvisible --name '^Open existing file$' >/dev/null || break
        sleep 0.05
    done
    xdotool windowfocus --sync "$window"
    xdotool key Down Down Down # the current cell away from the cars
fi

# Wait until the window has painted: its picture stops changing.
previous=""
for _ in $(seq 50); do
    current=$(import -window "$window" rgb:- 2>/dev/null | md5sum)
    [ "$current" = "$previous" ] && break
    previous=$current
    sleep 0.1
done
mkdir -p "$(dirname "$out")"
import -window "$window" "$out"
echo "$out"
