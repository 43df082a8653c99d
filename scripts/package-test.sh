#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 Cars developers
# SPDX-License-Identifier: MIT
# Builds the Debian package, installs it with apt as a user would, checks
# the installed /usr/bin/cartable's hardening and that it has no RUNPATH,
# runs it through the package's autopkgtest (debian/tests: end-to-end cases
# under Xvfb), and removes the package again, also when a case fails. Run
# as root (or with sudo): it changes the system.
. "$(dirname "$0")/lib/errtrap.sh"
cd "$(dirname "$0")/.."
scripts/bootstrap.sh run package test
deb=$(scripts/package.sh)

apt=(apt-get -o DPkg::Lock::Timeout=600 -y -q)
[ "$(id -u)" -ne 0 ] && apt=(sudo "${apt[@]}")
export DEBIAN_FRONTEND=noninteractive
trap '"${apt[@]}" purge cartable >/dev/null' EXIT
step "installing $deb" "apt-get install ./$deb shows apt's whole answer"
"${apt[@]}" install "./$deb" >/dev/null
dpkg-query -W -f='${Status} ${Version}\n' cartable
desktop-file-validate /usr/share/applications/org.example.cartable.desktop
step "checking the installed program's hardening" "debian/rules sets the flags hardening-check looks for"
# Fortify, stack protector, PIE, read-only relocations, immediate binding.
# Not control flow integrity: Debian 12's start files (Scrt1.o) carry no
# IBT/SHSTK property, so no program linked here has it, /usr/bin/ls none.
hardening-check --nocfprotection /usr/bin/cartable
# Nor a library search path of its own: Qt's are the system's.
if readelf -d /usr/bin/cartable | grep -E 'R(UN)?PATH'; then
    die "/usr/bin/cartable carries a library search path" "CMakeLists.txt clears CMAKE_INSTALL_RPATH"
fi
step "running the installed program through the package's own test" \
    "debian/tests/e2e runs the cases again, as autopkgtest does"
debian/tests/e2e
