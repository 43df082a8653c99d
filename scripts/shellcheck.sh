#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 Cars developers
# SPDX-License-Identifier: MIT
# Checks every shell script in scripts/, .ci/, tests/e2e/ and debian/tests/
# with shellcheck at warning level; .shellcheckrc says which check is left
# out, and why.
. "$(dirname "$0")/lib/errtrap.sh"
cd "$(dirname "$0")/.."
scripts/bootstrap.sh test
# The scripts that run (a bash shebang) and those sourced (a shell directive).
mapfile -t scripts < <(grep -rlE '^(#!/usr/bin/env bash|# shellcheck shell=)' scripts .ci tests/e2e debian/tests | sort)
step "checking ${#scripts[@]} scripts with shellcheck" "shellcheck's wiki page for each code above says how to mend it"
shellcheck --external-sources --severity=warning "${scripts[@]}"
echo "shellcheck: ${#scripts[@]} scripts clean at warning level"
