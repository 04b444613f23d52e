#!/usr/bin/env bash
# Installs what the project needs, builds the program in its own folder and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-run
bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARVELIN_BUILD_GUI=ON -DTARVELIN_BUILD_TESTS=OFF -DTARVELIN_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target tarvelin
exec "$build/src/app/tarvelin"
