#!/usr/bin/env bash
# Installs what is missing, then configures and builds each PRESET given.
#   scripts/build.sh PRESET...
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
for preset in "$@"; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)"
done
