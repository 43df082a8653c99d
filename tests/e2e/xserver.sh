#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 Cars developers
# SPDX-License-Identifier: MIT
# Runs a command with an X server of its own: for the Windows tests that
# need Wine's real windows, not Qt's offscreen stand-ins.
# Usage: xserver.sh COMMAND [ARGS...]
set -euo pipefail
if ! command -v Xvfb >/dev/null || ! command -v xdpyinfo >/dev/null; then
    echo "SKIP: Xvfb is not installed (scripts/bootstrap.sh windows installs it)"
    exit 77
fi
work=$(mktemp -d)
xvfb=""
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=tests/e2e/common.sh
. "$(dirname "$0")/common.sh"
start_xvfb
"$@"
