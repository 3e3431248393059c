#!/usr/bin/env bash
# Runs every test: the native core (plain, under ASan+UBSan and under TSan) and
# mirelo.dll under Wine. Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

bash scripts/install-deps.sh
status=0
for preset in native sanitize tsan win32; do
  echo "=== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs" || status=1
done
exit $status
