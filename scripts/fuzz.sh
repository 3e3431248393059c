#!/usr/bin/env bash
# Runs every fuzz target at once for SECONDS each (default 3600), starting
# from the seed corpora, and prints each target's executions and findings.
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-3600}

bash scripts/install-deps.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" >/dev/null

dir=build/fuzz/run
rm -rf "$dir/findings"  # findings of this run only
mkdir -p "$dir"
python3 fuzz/seeds.py "$dir/corpus"
targets=(localeinfo convert compare chars bind resource_tree)
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$dir/corpus/$t" "$dir/findings/$t"
  build/fuzz/bin/fuzz_$t "$dir/corpus/$t" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$dir/findings/$t/" >"$dir/$t.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if ! wait "${pids[$i]}"; then status=1; fi
  runs=$(grep -m1 'stat::number_of_executed_units' "$dir/$t.log" | awk '{print $2}')
  found=$(find "$dir/findings/$t" -type f | wc -l)
  echo "fuzz_$t: ${runs:-?} executions in ${seconds}s, $found findings"
  if [ "$found" -ne 0 ]; then
    grep -m3 -E 'ERROR|runtime error|property failed' "$dir/$t.log" || true
    status=1
  fi
done
exit $status
