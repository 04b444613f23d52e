#!/usr/bin/env bash
# Installs what the project needs, builds the program and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVELIN_BUILD_TESTS=OFF -DTARVELIN_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target tarvelin 2>/dev/null || cmake --build "$build" -j "$(nproc)"
if [ -x "$build/src/app/tarvelin" ]; then
  exec "$build/src/app/tarvelin"
else
  echo "Built the libraries; the program's main window does not exist yet, so there is nothing to start."
fi
