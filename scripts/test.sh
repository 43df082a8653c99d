#!/usr/bin/env bash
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
    scripts/windows/build-qt.sh >/dev/null
else
    scripts/bootstrap.sh run test
fi
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
ctest --preset "$preset"
