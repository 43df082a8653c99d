#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 Cars developers
# SPDX-License-Identifier: MIT
# Sets environment variables for every program that runs in a Wine prefix,
# in its HKCU\Environment: the only way a variable named QT_* reaches a
# program, since Wine passes none from Linux.
# Usage: scripts/windows/wine-setenv.sh PREFIX NAME=VALUE...
# The prefix's Wine server must not be running (it keeps the registry in
# memory and writes it back when it ends).
. "$(dirname "$0")/../lib/errtrap.sh"
prefix=$1
shift
reg=$prefix/user.reg
[ -f "$reg" ] || die "no $reg"
[ $# -gt 0 ] || exit 0

# One "NAME"="VALUE" line each, escaped as the registry file wants.
lines=$(for pair in "$@"; do
  name=${pair%%=*}
  value=${pair#*=}
  value=${value//\\/\\\\}
  value=${value//\"/\\\"}
  printf '"%s"="%s"\n' "$name" "$value"
done)
# Into the [Environment] key, after its #time line, in place of any older
# value of the same names.
awk -v lines="$lines" '
  BEGIN {
    n = split(lines, add, "\n")
    for (i = 1; i <= n; i++) { split(add[i], kv, "="); names[kv[1]] = 1 }
  }
  /^\[/ { in_env = ($0 ~ /^\[Environment\]/) }
  in_env && ($0 ~ /^"/) { split($0, kv, "="); if (kv[1] in names) next }
  { print }
  in_env && /^#time=/ { for (i = 1; i <= n; i++) print add[i] }
' "$reg" >"$reg.new"
grep -q '^\[Environment\]' "$reg.new" || die "no [Environment] in $reg"
mv "$reg.new" "$reg"
