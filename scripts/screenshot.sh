#!/usr/bin/env bash
# Starts the program under Xvfb and saves a picture of its window at start.
# Usage: scripts/screenshot.sh [output.png]   (default: docs/window.png)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/window.png}
scripts/bootstrap.sh
command -v import >/dev/null || { sudo=""; [ "$(id -u)" -ne 0 ] && sudo=sudo; $sudo apt-get install -y -q imagemagick; }
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null

displayfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$displayfile" >/dev/null 2>&1 &
xvfb=$!
app=""
trap 'kill $app $xvfb 2>/dev/null || true; rm -f "$displayfile"' EXIT
for _ in $(seq 200); do [ -s "$displayfile" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n 1 "$displayfile")"
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done

build/release/app/cartable &
app=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name 'Példaprogram' | head -n 1)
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
