#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 Cars developers
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets and runs each for a while (default 60 s).
# Fails on any crash, leak, sanitizer report or mismatch.
# Usage: scripts/fuzz.sh [seconds]
. "$(dirname "$0")/lib/errtrap.sh"
cd "$(dirname "$0")/.."
seconds=${1:-60}
scripts/bootstrap.sh run test
step "building the fuzz targets" "the compiler's first error above says why"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
export QT_QPA_PLATFORM=offscreen
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
targets=(recordfile integer clipboard gridstore)
for target in "${targets[@]}"; do
    mkdir -p "$work/$target"
    echo "fuzzing $target for $seconds s"
    if ! build/fuzz/fuzz/${target}_fuzz -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
            -artifact_prefix="$work/" "$work/$target" "fuzz/corpus/$target" >"$work/$target.log" 2>&1; then
        tail -n 60 "$work/$target.log"
        for crash in "$work"/crash-* "$work"/leak-* "$work"/timeout-*; do
            [ -e "$crash" ] && { echo "input: $crash"; od -c "$crash" | head -n 20; }
        done
        echo "fuzz: 0 passed, 1 failed ($target)"
        die "$target found a fault" "the input above reproduces it: build/fuzz/fuzz/${target}_fuzz FILE"
    fi
    grep -E "^Done|stat::number_of_executed_units" "$work/$target.log" | head -n 2
done
echo "fuzz: ${#targets[@]} passed, 0 failed"
