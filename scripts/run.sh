#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 Cars developers
# SPDX-License-Identifier: MIT
# Builds the program and starts it.
. "$(dirname "$0")/lib/errtrap.sh"
cd "$(dirname "$0")/.."
scripts/bootstrap.sh run
step "building build/release" "the first error above says why; rm -rf build/release starts it again"
cmake --preset release >/dev/null
cmake --build --preset release
exec build/release/app/cartable "$@"
