#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 Cars developers
# SPDX-License-Identifier: MIT
# Runs scripts/windows/apt-sources.sh on each apt layout of layouts.txt, in a
# folder of its own in place of /etc/apt, and compares what it added (and
# what it said) with what the case expects. Then runs it again: where it
# added something, the second run must find the entry and add nothing.
# Usage: layouts.sh [layouts.txt]
#
# The table: "=== NAME" starts a case; "--- PATH" starts a file of apt's
# folder, "+++ PATH" a file the script must add (no "+++" at all: it must
# add nothing); "! exit N" and "! says TEXT" what it must end and say with.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
script=$here/../../scripts/windows/apt-sources.sh
table=${1:-$here/layouts.txt}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

passed=0 failed=0
check_case() { # name dir
    local name=$1 case=$2 rc=0 problems=""
    local apt=$case/etc-apt expected=$case/expected
    "$script" "$apt" >"$case/out" 2>"$case/err" || rc=$?
    [ "$rc" -eq "$(cat "$case/exit")" ] || problems+="exit $rc, not $(cat "$case/exit"); "
    while IFS= read -r text; do
        grep -qF -- "$text" "$case/err" || problems+="does not say '$text'; "
    done <"$case/says"
    # What it added: the files it printed, which must be those expected.
    local added
    added=$( (cd "$apt" && find . -type f | sed 's|^\./||' | sort) | comm -13 "$case/given" -)
    [ "$added" = "$( (cd "$expected" 2>/dev/null && find . -type f | sed 's|^\./||' | sort))" ] ||
        problems+="added [$added]; "
    for file in $added; do
        diff -u -B "$expected/$file" "$apt/$file" >"$case/diff" 2>&1 || problems+="$file differs: $(cat "$case/diff"); "
        grep -qxF "$apt/$file" "$case/out" || problems+="did not print $file; "
    done
    if [ "$rc" -eq 0 ]; then
        "$script" --check "$apt" || problems+="--check finds no entry after the run; "
        [ -z "$("$script" "$apt" 2>&1)" ] || problems+="a second run added more; "
    else
        [ -z "$(cat "$case/out")" ] || problems+="printed files while failing; "
    fi
    if [ -n "$problems" ]; then
        echo "FAIL: $name: $problems" >&2
        sed 's/^/    stderr: /' "$case/err" >&2
        failed=$((failed + 1))
    else
        echo "PASS: $name"
        passed=$((passed + 1))
    fi
}

n=0 case="" target=/dev/null
finish() {
    [ -n "$case" ] || return 0
    (cd "$case/etc-apt" && find . -type f | sed 's|^\./||' | sort) >"$case/given"
    check_case "$name" "$case"
}
while IFS= read -r line; do
    case $line in
        "=== "*)
            finish
            n=$((n + 1)) name=${line#=== } case=$work/$n target=/dev/null
            mkdir -p "$case/etc-apt/sources.list.d"
            echo 0 >"$case/exit"
            : >"$case/says"
            ;;
        "--- "*) target=$case/etc-apt/${line#--- } && mkdir -p "$(dirname "$target")" && : >"$target" ;;
        "+++ "*) target=$case/expected/${line#+++ } && mkdir -p "$(dirname "$target")" && : >"$target" ;;
        "! exit "*) echo "${line#! exit }" >"$case/exit" ;;
        "! says "*) echo "${line#! says }" >>"$case/says" ;;
        *) printf '%s\n' "$line" >>"$target" ;;
    esac
done <"$table"
finish

echo "apt layouts: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
