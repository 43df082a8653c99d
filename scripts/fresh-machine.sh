#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 Cars developers
# SPDX-License-Identifier: MIT
# Rehearses the README on a Debian 12 machine nobody has touched: makes a
# clean root with debootstrap, from the mirror this machine's apt uses and
# with deb822 sources only (as Debian's own images have them), clones the
# project into root's home there, and runs as root in a chroot
#   scripts/run.sh      (built and started; stopped once its window is up)
#   scripts/test.sh
#   .ci/run             (which builds Qt for Windows from source)
# printing each stage's time and result. Runs every stage even when one
# fails, and exits 1 when any did. Not part of .ci/run: it takes an hour.
#
# Usage: scripts/fresh-machine.sh [FOLDER]   (as root; default
#        /var/tmp/cartable-fresh, made anew; it holds about 9 GB at the end)
# Environment: JOBS    build jobs inside (default 6)
#              CORES   run inside on that many of the machine's CPUs only
#                      (as a smaller machine would; nproc says so too)
#              STAGES  which of "run test ci" to run (default all three)
#              KEEP    set to keep FOLDER afterwards (it is removed otherwise)
# The clone is of the committed HEAD: changes not committed are not in it.
. "$(dirname "$0")/lib/errtrap.sh"
project=$(cd "$(dirname "$0")/.." && pwd)
[ "$(id -u)" -eq 0 ] || { echo "fresh-machine: run it as root (debootstrap, mounts, chroot)" >&2; exit 1; }
target=$(readlink -m "${1:-/var/tmp/cartable-fresh}")
jobs=${JOBS:-6}
stages=" ${STAGES:-run test ci} "
cpus=()
if [ -n "${CORES:-}" ]; then
  [ "$CORES" -ge 1 ] && [ "$CORES" -le "$(nproc)" ] ||
    { echo "fresh-machine: CORES must be 1 to $(nproc)" >&2; exit 2; }
  cpus=(taskset -c "0-$((CORES - 1))")
fi

# Every mount under the root, deepest first, and every process still
# running inside it, go on every way out.
unmount_all() {
  local pid mounts
  for pid in /proc/[0-9]*; do
    [ "$(readlink "$pid/root" 2>/dev/null)" = "$target" ] && kill -KILL "${pid#/proc/}" 2>/dev/null
  done
  mounts=$(awk -v t="$target" '$5 == t || index($5, t "/") == 1 { print $5 }' /proc/self/mountinfo | sort -r)
  [ -z "$mounts" ] && return 0
  while read -r m; do
    umount "$m" 2>/dev/null || umount -l "$m" || echo "fresh-machine: could not unmount $m" >&2
  done <<<"$mounts"
}
cleanup() {
  local rc=$?
  unmount_all
  if [ -z "${KEEP:-}" ] && [ -d "$target" ] &&
    ! awk -v t="$target" 'index($5, t) == 1 { found = 1 } END { exit !found }' /proc/self/mountinfo; then
    rm -rf --one-file-system "$target"
  fi
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

results=()
failed=0
stage() { # name command...
  local name=$1 started=$SECONDS rc=0
  shift
  echo "=== fresh machine: $name" >&2
  step "$name"
  # In the background, so that errexit holds inside (a function called
  # under || would run with it off).
  "$@" &
  wait $! || rc=$?
  local took=$((SECONDS - started))
  local line
  line=$(printf '%-28s %4d min %02d s  %s' "$name" $((took / 60)) $((took % 60)) \
    "$([ "$rc" -eq 0 ] && echo passed || echo "FAILED (exit $rc)")")
  echo "=== fresh machine: $line" >&2
  results+=("$line")
  [ "$rc" -eq 0 ] || failed=1
  return 0
}

"$project/scripts/bootstrap.sh" rehearse
step "reading the mirror from apt's sources" "scripts/windows/apt-sources.sh --mirror says which entries it found"
mirrors=$("$project/scripts/windows/apt-sources.sh" --mirror)
mirror=$(awk '$1 == "bookworm" { print $2 }' <<<"$mirrors")
security=$(awk '$1 == "bookworm-security" { print $2 }' <<<"$mirrors")
security=${security:-http://deb.debian.org/debian-security}

make_root() {
  unmount_all
  rm -rf --one-file-system "$target"
  mkdir -p "$(dirname "$target")"
  debootstrap --variant=minbase bookworm "$target" "$mirror" >"$target.debootstrap.log" 2>&1 ||
    { tail -n 20 "$target.debootstrap.log" >&2; return 1; }
  rm -f "$target.debootstrap.log" # kept only to say why it failed
  # The official image's apt sources: deb822 only, no lists fetched yet.
  rm -f "$target/etc/apt/sources.list"
  cat >"$target/etc/apt/sources.list.d/debian.sources" <<SOURCES
Types: deb
URIs: $mirror
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: $security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  rm -rf "$target"/var/lib/apt/lists/*
  # As in a container: no services start when packages are installed.
  printf '#!/bin/sh\nexit 101\n' >"$target/usr/sbin/policy-rc.d"
  chmod 755 "$target/usr/sbin/policy-rc.d"
  # What a container's runtime gives it.
  cp /etc/resolv.conf /etc/hosts "$target/etc/"
  [ "$(stat -c %a "$target/root")" = 700 ]
}

clone() {
  git clone -q --no-hardlinks "$project" "$target/root/cartable"
  git -C "$target/root/cartable" log -1 --format='cloned %h %s' >&2
}

mount_all() {
  mount -t proc proc "$target/proc"
  mount --rbind /sys "$target/sys"
  mount --make-rslave "$target/sys"
  local dir
  for dir in /dev /dev/pts /dev/shm; do
    mount --bind "$dir" "$target$dir"
    mount --make-slave "$target$dir"
  done
}

# A login shell of root's in the clone, with what a fresh image's root has
# in its environment, and the job count.
inside() { # command line
  "${cpus[@]}" chroot "$target" /usr/bin/env -i HOME=/root TERM="${TERM:-dumb}" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    JOBS="$jobs" CMAKE_BUILD_PARALLEL_LEVEL="$jobs" \
    /bin/bash -c "cd /root/cartable && $1"
}

# scripts/run.sh builds the program and starts it: it passes once the
# program has run for two seconds (offscreen: the machine has no display).
run_program() {
  local program=$target/root/cartable/build/release/app/cartable run pid="" p deadline
  { inside 'scripts/run.sh -platform offscreen' || true; } &
  run=$!
  deadline=$((SECONDS + 1800))
  while [ -z "$pid" ]; do
    for p in /proc/[0-9]*; do
      [ "$(readlink "$p/exe" 2>/dev/null)" = "$program" ] && pid=${p#/proc/}
    done
    [ -n "$pid" ] && break
    kill -0 "$run" 2>/dev/null || { echo "run.sh ended without starting the program" >&2; return 1; }
    [ $SECONDS -lt $deadline ] || { echo "the program did not start in 30 minutes" >&2; return 1; }
    sleep 1
  done
  sleep 2
  kill -0 "$pid" 2>/dev/null || { echo "the program ended at once" >&2; return 1; }
  kill "$pid"
  wait "$run" || true
  echo "the program started and ran" >&2
}

started=$SECONDS
stage "a clean Debian 12 root" make_root
if [ "$failed" -eq 0 ]; then
  stage "the clone in /root" clone
  mount_all
  [[ $stages != *" run "* ]] || stage "scripts/run.sh" run_program
  [[ $stages != *" test "* ]] || stage "scripts/test.sh" inside 'scripts/test.sh'
  [[ $stages != *" ci "* ]] || stage ".ci/run" inside '.ci/run'
  inside 'du -sh /root/cartable /root/.cache/cartable /var/cache/apt 2>/dev/null' >&2 || true
  du -shx "$target" >&2 || true
fi
total=$((SECONDS - started))

echo "fresh machine ($jobs jobs, ${CORES:-$(nproc)} of $(nproc) cores), from $mirror:"
printf '  %s\n' "${results[@]}"
printf '  %-28s %4d min %02d s\n' "in all" $((total / 60)) $((total % 60))
exit "$failed"
