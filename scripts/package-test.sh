#!/usr/bin/env bash
# Builds the Debian package, installs it with apt as a user would, checks
# the installed /usr/bin/cartable's hardening, runs it through the
# end-to-end smoke case (start, open a file, save it, exit 0), and removes
# the package again, also when the case fails. Run as root (or with sudo):
# it changes the system.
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
step "running the installed program" "tests/e2e/smoke.sh /usr/bin/cartable runs the case again"
tests/e2e/smoke.sh /usr/bin/cartable
