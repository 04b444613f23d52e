#!/usr/bin/env bash
# Installs what the project needs, builds it with its tests and runs every test.
# Usage: scripts/test.sh [build-dir] [extra cmake arguments...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift || true
bash "$root/scripts/install-deps.sh"
# Tests and benchmarks are asked for explicitly, so a folder configured otherwise before still
# builds every test; the caller's arguments come last and may switch parts off.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARVELIN_BUILD_GUI=ON -DTARVELIN_BUILD_TESTS=ON -DTARVELIN_BUILD_BENCH=ON "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
cd "$build"
ctest --output-on-failure --no-tests=error -j "$(nproc)" --timeout 600
