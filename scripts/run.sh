#!/usr/bin/env bash
# Builds the program and starts it.
. "$(dirname "$0")/lib/errtrap.sh"
cd "$(dirname "$0")/.."
scripts/bootstrap.sh run
cmake --preset release >/dev/null
cmake --build --preset release
exec build/release/app/cartable "$@"
