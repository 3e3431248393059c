#!/usr/bin/env bash
# Main job: installs what is missing, builds everything (native core and
# tests, mirelo.dll and its hosts) and runs the demo host under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

bash scripts/install-deps.sh
for preset in native win32; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done
cmake --build --preset win32 --target run-demo
