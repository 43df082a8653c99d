#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 Cars developers
# SPDX-License-Identifier: MIT
# CI for the Windows program, meant to be called from .ci/run: the windows
# packages, Qt for Windows (built only when ~/.cache/cartable lacks this
# version and these options: about 9 minutes with 6 jobs, 22 with 2), then
# scripts/test.sh windows: the program and its tests built with mingw-w64,
# every test run under Wine, the .zip and the installer made and the
# installer tested; then the committed tree built twice more, in two
# folders, to show that the .exe, the .zip and the installer come out the
# same. Says how long each step took.
. "$(dirname "$0")/../lib/errtrap.sh"
cd "$(dirname "$0")/../.."
timed() { # name command...
    local name=$1 started=$SECONDS
    shift
    step "$name"
    "$@"
    echo "windows ci: $name took $((SECONDS - started)) s"
}
timed "the packages" scripts/bootstrap.sh windows
timed "Qt for Windows" sh -c 'scripts/windows/build-qt.sh >/dev/null'
timed "build and tests" scripts/test.sh windows
timed "reproducibility" scripts/windows/reproducible.sh
