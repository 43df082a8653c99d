#!/usr/bin/env bash
# Builds the Debian package, installs it with apt as a user would, runs the
# installed /usr/bin/cartable through the end-to-end smoke case (start,
# open a file, save it, exit 0), and removes the package again, also when
# the case fails. Run as root (or with sudo): it changes the system.
. "$(dirname "$0")/lib/errtrap.sh"
cd "$(dirname "$0")/.."
scripts/bootstrap.sh run package test
deb=$(scripts/package.sh | tail -n 1)

apt=(apt-get -o DPkg::Lock::Timeout=600 -y -q)
[ "$(id -u)" -ne 0 ] && apt=(sudo "${apt[@]}")
export DEBIAN_FRONTEND=noninteractive
trap '"${apt[@]}" purge cartable >/dev/null' EXIT
step "installing $deb" "apt-get install ./$deb shows apt's whole answer"
"${apt[@]}" install "./$deb" >/dev/null
dpkg-query -W -f='${Status} ${Version}\n' cartable
desktop-file-validate /usr/share/applications/org.example.cartable.desktop
step "running the installed program" "tests/e2e/smoke.sh /usr/bin/cartable runs the case again"
tests/e2e/smoke.sh /usr/bin/cartable
