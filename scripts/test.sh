#!/usr/bin/env bash
# Runs every test: the native core (plain, under ASan+UBSan and under TSan),
# mirelo.dll under Wine, the core and the tool for aarch64 under qemu-user,
# each fuzz target for a bounded time
# (MIRELO_FUZZ_SECONDS, default 20) and the static checks. Installs what is
# missing first.
#
# Each stage's full output goes to build/logs/STAGE.log; the run prints one
# line per stage, the end of the log of a stage that failed, and a summary.
# The win32 stage holds a canary, canary_failure_reaches_ctest: a Python
# test whose Windows program fails, which CTest passes only when that
# failure reaches it, so a stage whose tests cannot fail fails instead.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
logs=build/logs
mkdir -p "$logs"

bash scripts/install-deps.sh
passed=0
failed=0
times=()
stage() {  # stage NAME COMMAND...: runs one stage, quietly, and counts it
  local name=$1 log="$logs/${1%% *}.log" start=$SECONDS
  shift
  local rc=0
  "$@" >"$log" 2>&1 || rc=$?
  times+=("${name%% *} $((SECONDS - start)) s")
  if [ "$rc" -eq 0 ]; then
    passed=$((passed + 1))
    echo "=== $name: passed ($((SECONDS - start)) s)"
  else
    failed=$((failed + 1))
    echo "=== $name: FAILED ($((SECONDS - start)) s); the end of $log:"
    grep -v -E '^[0-9]+ warnings? generated\.$' "$log" | tail -n 60 | sed 's/^/    /' || true
  fi
}
build_and_test() {
  cmake --preset "$1" && cmake --build --preset "$1" -j "$jobs" && ctest --preset "$1" -j "$jobs"
}
for preset in native sanitize tsan win32 aarch64; do
  stage "$preset" build_and_test "$preset"
done
stage "fuzz (bounded)" bash scripts/fuzz.sh "${MIRELO_FUZZ_SECONDS:-20}"
stage lint bash scripts/lint.sh
echo "stages: $passed passed, $failed failed in $SECONDS s (logs in $logs/)"
(IFS=,; echo "stage times: ${times[*]}" | sed 's/,/, /g')
[ "$failed" -eq 0 ]
