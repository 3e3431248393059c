#!/usr/bin/env bash
# Runs every test: the native core (plain, under ASan+UBSan and under TSan),
# mirelo.dll under Wine, each fuzz target for a bounded time
# (MIRELO_FUZZ_SECONDS, default 20) and the static checks. Installs what is
# missing first.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

bash scripts/install-deps.sh
passed=0
failed=0
stage() {  # stage NAME COMMAND...: runs one stage and counts it
  echo "=== $1"
  shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
}
build_and_test() {
  cmake --preset "$1" >/dev/null && cmake --build --preset "$1" -j "$jobs" && ctest --preset "$1" -j "$jobs"
}
for preset in native sanitize tsan win32; do
  stage "$preset" build_and_test "$preset"
done
stage "fuzz (bounded)" bash scripts/fuzz.sh "${MIRELO_FUZZ_SECONDS:-20}"
stage lint bash scripts/lint.sh
echo "stages: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
