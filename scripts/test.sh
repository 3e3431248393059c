#!/usr/bin/env bash
# Runs every test: the native core (plain, under ASan+UBSan and under TSan),
# mirelo.dll under Wine, and each fuzz target for a bounded time
# (MIRELO_FUZZ_SECONDS, default 20). Installs what is missing first.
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
echo "=== fuzz (bounded)"
bash scripts/fuzz.sh "${MIRELO_FUZZ_SECONDS:-20}" || status=1
exit $status
