#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 Cars developers
# SPDX-License-Identifier: MIT
# Fails when a C++ file differs from the committed .clang-format.
. "$(dirname "$0")/lib/errtrap.sh"
cd "$(dirname "$0")/.."
scripts/bootstrap.sh test
step "checking the format" "clang-format -i FILE rewrites a file as .clang-format wants"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
echo "format: all files match .clang-format"
