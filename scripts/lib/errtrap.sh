# SPDX-FileCopyrightText: 2026-2027 Cars developers
# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Sourced first by every script in scripts/ and .ci/: strict mode, and a
# command that fails says so before the script ends, with the step the
# script was on, where (script and line) and what to do, where it knows.
#
#   step "WHAT" ["WHAT TO DO IF IT FAILS"]   names the step that comes next
#   die "WHY" ["WHAT TO DO"]                 ends the script the same way,
#                                            for a failure no command reports
#
# A script that calls another shows both: the inner one's line first.
set -Eeuo pipefail

cartable_step=""
cartable_hint=""
step() {
  cartable_step=$1
  cartable_hint=${2:-}
}

cartable_report() { # status file line what [hint]
  trap - ERR
  {
    printf '%s: FAILED (exit %s)' "${0##*/}" "$1"
    [ -z "$cartable_step" ] || printf ' while %s' "$cartable_step"
    printf '\n  at %s line %s: %s\n' "$2" "$3" "$4"
    [ -z "${5:-}" ] || printf '  %s\n' "$5"
  } >&2
}

cartable_failed() {
  local rc=$? command=$BASH_COMMAND
  # Inside $(...) errexit is off and a failure there is the caller's to
  # judge (the assignment fails in the caller when the last command fails).
  [[ $- == *e* ]] || return 0
  cartable_report "$rc" "${BASH_SOURCE[1]:-$0}" "${BASH_LINENO[0]}" "$command" "$cartable_hint"
}
trap cartable_failed ERR

die() {
  cartable_report 1 "${BASH_SOURCE[1]:-$0}" "${BASH_LINENO[0]}" "$1" "${2:-$cartable_hint}"
  exit 1
}
