#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 Cars developers
# SPDX-License-Identifier: MIT
# Builds everything and runs every test.
# Usage: scripts/test.sh [preset]   (dev by default; asan for the sanitizers;
#        windows for the Windows program under Wine)
. "$(dirname "$0")/lib/errtrap.sh"
cd "$(dirname "$0")/.."
preset=${1:-dev}
if [ "$preset" = windows ]; then
    # The Windows program, built with mingw-w64 against Qt for Windows
    # (built once into ~/.cache/cartable), and its tests run under Wine.
    scripts/bootstrap.sh windows
    step "building Qt for Windows" "scripts/windows/build-qt.sh alone shows its whole output"
    scripts/windows/build-qt.sh >/dev/null
else
    scripts/bootstrap.sh run test
fi
step "configuring build/$preset" "CMake said why above; rm -rf build/$preset starts it again from nothing"
cmake --preset "$preset" >/dev/null
step "building build/$preset" "the compiler's first error above says why"
cmake --build --preset "$preset"
step "running the tests of build/$preset" \
    "the failed ones again, with their output: ctest --preset $preset --rerun-failed --output-on-failure"
ctest --preset "$preset"
