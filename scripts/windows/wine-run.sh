#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 Cars developers
# SPDX-License-Identifier: MIT
# Runs a Windows program under Wine, in a fresh copy of a prepared prefix that
# is thrown away afterwards, and exits with the program's exit code. CTest
# runs the Windows tests through it (CMAKE_CROSSCOMPILING_EMULATOR).
#
# Usage: scripts/windows/wine-run.sh [--template DIR] [--prefix DIR [--join]] PROGRAM [ARGS...]
#   --template DIR  the prepared prefix each run copies, made when missing
#                   (default: $CARTABLE_WINE_TEMPLATE, else one in the cache)
#   --prefix DIR    run in DIR itself and keep it (made from the template
#                   when missing): for runs that share state, such as an
#                   installer and then the program it installed
#   --join          with --prefix, run beside the programs already running
#                   there (an uninstaller while the program runs): neither
#                   stop them first nor wait for them after
# Environment:
#   QT_*                reach the program through the prefix's registry
#   CARTABLE_WINE_USER  when root, run as this ordinary user instead (see
#                       scripts/windows/test-user.sh): as root Wine lets a
#                       program write to a read-only file
#   DISPLAY             the X server for the `windows` platform; without one,
#                       run the program with -platform offscreen
. "$(dirname "$0")/../lib/errtrap.sh"
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine-env.sh"

template=${CARTABLE_WINE_TEMPLATE:-${XDG_CACHE_HOME:-$HOME/.cache}/cartable/wine-template}
keep=""
join=""
while [ $# -gt 0 ]; do
  case $1 in
    --template) template=$2; shift 2 ;;
    --prefix) keep=$2; shift 2 ;;
    --join) join=yes; shift ;;
    --) shift; break ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || { echo "usage: $0 [--template DIR] [--prefix DIR] PROGRAM [ARGS...]" >&2; exit 2; }
template=$(readlink -m "$template")
[ -n "$keep" ] && keep=$(readlink -m "$keep")

# As an ordinary user: the same script again under that user's ids, with the
# same environment, and a template of that user's own where it can reach it
# (Wine refuses a prefix that another user owns).
#
# The clone may sit where that user cannot look (root's home is 0700), and
# its folders stay as they are: these scripts and the program's folder (its
# DLLs beside it) run from copies in a staging folder of root's that others
# may read, updated file by file when the build changes. A file is replaced,
# never rewritten, so a run that started earlier keeps the one it had.
user=${CARTABLE_WINE_USER:-}
if [ -n "$user" ] && [ "$(id -u)" -eq 0 ]; then
  flock /tmp/cartable-wine-user.lock "$here/test-user.sh" "$user" >/dev/null
  uid=$(id -u "$user") gid=$(id -g "$user")
  template=/var/tmp/cartable-wine-template-$user
  for dir in "$template" "$keep"; do
    [ -n "$dir" ] || continue
    mkdir -p "$dir"
    [ "$(stat -c %u "$dir")" = "$uid" ] || chown "$uid:$gid" "$dir"
  done
  staging=${CARTABLE_WINE_STAGING:-/var/tmp/cartable-wine-staging}
  install -d -m 755 "$staging"
  [ "$(stat -c %u:%a "$staging")" = 0:755 ] ||
    die "$staging must be root's own, mode 755" "remove it: the next run makes it again"
  stage() { # DIR: prints the folder that holds its copy
    local copy
    copy=$staging/$(printf '%s' "$1" | sha256sum | cut -c1-16)
    mkdir -p "$copy"
    flock "$copy" sh -c 'cp -a -u --remove-destination "$1/." "$2/" && chmod -R a+rX,go-w "$2"' \
      stage "$1" "$copy"
    echo "$copy"
  }
  scripts=$(stage "$(cd "$here/.." && pwd)")
  if [ -f "$1" ]; then
    program=$(readlink -f "$1")
    shift
    set -- "$(stage "$(dirname "$program")")/${program##*/}" "$@"
  fi
  as_user=(setpriv --reuid="$uid" --regid="$gid" --init-groups)
  # Wine starts the program in the current folder, which the user may not
  # be able to enter either.
  "${as_user[@]}" test -x . 2>/dev/null || cd "$staging"
  args=(--template "$template")
  [ -n "$keep" ] && args+=(--prefix "$keep")
  [ -n "$join" ] && args+=(--join)
  exec "${as_user[@]}" env -u CARTABLE_WINE_USER TMPDIR=/tmp \
    "$scripts/windows/${0##*/}" "${args[@]}" -- "$@"
fi

# A prefix counts as made once wine-prefix.sh finished it; parallel runs
# wait for the one that makes it (a lock on the folder itself, which may be
# all an ordinary user can write).
ensure_prefix() { # DIR [FROM]
  local dir=$1 from=${2:-}
  mkdir -p "$dir"
  flock "$dir" bash -c '
    set -euo pipefail
    dir=$1 from=$2 here=$3
    [ -f "$dir/cartable-prefix" ] && exit 0
    if [ -n "$from" ]; then
      find "$dir" -mindepth 1 -delete
      cp -a "$from/." "$dir/"
    else
      "$here/wine-prefix.sh" "$dir"
    fi' ensure_prefix "$dir" "$from" "$here"
}
ensure_prefix "$template"

qt_vars() { env | grep -E '^QT_[A-Za-z0-9_]*=' || true; }

if [ -n "$keep" ]; then
  ensure_prefix "$keep" "$template"
  prefix=$keep
  wine_use "$prefix"
  [ -n "$join" ] || wine_stop
else
  run=$(mktemp -d "${TMPDIR:-/tmp}/cartable-wine.XXXXXX")
  prefix=$run/prefix
  cp -a "$template" "$prefix"
  wine_use "$prefix"
fi
cleanup() {
  # A kept prefix's programs may have started others that outlive them (an
  # uninstaller runs from a copy of itself): let those finish first.
  local rc=0
  [ -z "$join" ] || return 0
  if [ -n "$keep" ]; then
    timeout 300 wineserver -w 2>/dev/null || rc=$?
    [ "$rc" -ne 124 ] || echo "wine-run: programs in $keep still ran after 300 s; ending them" >&2
  fi
  wine_stop
  if [ -z "$keep" ]; then
    rm -rf "$run"
  fi
}
trap cleanup EXIT
trap 'exit 143' TERM INT

mapfile -t vars < <(qt_vars)
[ ${#vars[@]} -gt 0 ] && "$here/wine-setenv.sh" "$prefix" "${vars[@]}"

# In the background, so that a TERM (CTest's timeout, a test's clean-up)
# ends the run at once instead of waiting for the program.
rc=0
wine "$@" &
wait $! || rc=$?
exit "$rc"
