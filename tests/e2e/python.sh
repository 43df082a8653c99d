#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 Cars developers
# SPDX-License-Identifier: MIT
# Runs an end-to-end case in Debian's Python, whose python3-pyatspi the
# accessibility cases need (another python3 on PATH may lack it).
set -euo pipefail
[ -x /usr/bin/python3 ] || { echo "SKIP: /usr/bin/python3 is not installed"; exit 77; }
exec /usr/bin/python3 "$@"
