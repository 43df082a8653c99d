#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 Cars developers
# SPDX-License-Identifier: MIT
# Renders the program's icon, packaging/icons/org.example.cartable.svg, into
# the PNG sizes of the hicolor theme and the Windows .ico beside it. Their
# output is committed: run this again after changing the SVG.
# Usage: scripts/render-icons.sh
. "$(dirname "$0")/lib/errtrap.sh"
cd "$(dirname "$0")/.."
scripts/bootstrap.sh icons
cd packaging/icons
id=org.example.cartable
sizes=(16 22 24 32 48 64 128 256)
for size in "${sizes[@]}"; do
  step "rendering the ${size}x$size PNG" "rsvg-convert said why above"
  mkdir -p "hicolor/${size}x$size/apps"
  rsvg-convert -w "$size" -h "$size" "$id.svg" -o "hicolor/${size}x$size/apps/$id.png"
done
# The .ico: 16 to 64 for lists, title bars and the taskbar at any scale,
# and 256 (kept as PNG, as Windows reads it) for large views.
step "making $id.ico" "icotool said why above"
ico=()
for size in 16 24 32 48 64; do ico+=("hicolor/${size}x$size/apps/$id.png"); done
icotool -c -o "$id.ico" "${ico[@]}" -r "hicolor/256x256/apps/$id.png"
