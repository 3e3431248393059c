#!/usr/bin/env bash
# Benchmarks: the native core beside iconv, ICU and plain floors, mirelo
# sort beside GNU sort, mirelo bind on a 64 MiB host beside copying it, then mirelo.dll beside
# the system's own functions under Wine, and the start of a host through
# mirelo.exe run beside its start alone, with what run's reach of DLLs,
# lookups and children costs. Prints the tables of ratios and
# the size of the DLL, and keeps them in bench/runs/DATE-MACHINE-LEVEL.md
# (MACHINE: $MIRELO_MACHINE, or the host name; LEVEL: the processor's top
# level of vector kernels, whose rows the Wine table gives beside those of
# the copies capped below it).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh native win32 >/dev/null
# The processor's top level of vector kernels, found under Wine by the
# module's own test (detect.cpp, which win_bench shares).
level=$(cd build/win32/bin && ../../../scripts/wine-run.sh ../wineprefix ./win_bench.exe level | tr -d '\r')
run=bench/runs/$(date +%F)-${MIRELO_MACHINE:-$(uname -n)}-$level.md
exec > >(tee "$run")
echo "# Benchmark run, $(date +%F), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs), $(nproc) processors, top level $level"
echo

out=build/native/bench.json
build/native/bin/native_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_min_time=0.2 --benchmark_out="$out" --benchmark_out_format=json >/dev/null
echo "## Native (x86-64), medians of 5"
python3 bench/report.py "$out"

echo
echo "## Sorting 1,000,000 Latvian lines (mirelo sort beside GNU sort), best of 3"
python3 bench/sort_bench.py build/native/bin/mirelo

echo
echo "## Binding a host (mirelo bind beside copying the file), best of 5"
python3 bench/bind_bench.py build/native/bin/mirelo

echo
echo "## mirelo.dll beside the system's functions under Wine (32-bit), best of 5"
cmake --build --preset win32 --target run-win-bench 2>&1 | grep -E "^(\\||[0-9]+ rows)"

echo
echo "## Starting a host through mirelo.exe run beside starting it directly, what run's reach adds, and GetProcAddress through its route, under Wine, medians of 21 (lookups: best of 5)"
cmake --build --preset win32 --target run-start-bench 2>&1 | tr -d "\r" | grep -E "^(\\||$)" | cat -s

echo
echo "mirelo.dll: $(stat -c %s build/win32/bin/mirelo.dll) bytes"
