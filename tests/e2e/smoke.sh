#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 Cars developers
# SPDX-License-Identifier: MIT
# The shortest whole use of the program, for an installed copy: it starts,
# opens a file, saves it and ends with exit code 0.
# Usage: smoke.sh PATH_TO_PROGRAM
set -euo pipefail
# shellcheck source=tests/e2e/x11session.sh
source "$(dirname "$0")/x11session.sh" "$1"
start_program
open_and_resave
click 189 52 # Kilépés
expect_exit_0
echo "smoke: 1 passed, 0 failed"
