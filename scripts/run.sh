#!/usr/bin/env bash
# Builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh run
cmake --preset release >/dev/null
cmake --build --preset release
exec build/release/app/cartable "$@"
