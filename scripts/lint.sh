#!/usr/bin/env bash
# Static checks of the product code (the core, the DLL frames, the tool and pe/): clang-tidy
# with the checks in .clang-tidy and cppcheck, both failing on any finding.
# Test and benchmark code is checked by running it under the sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset native >/dev/null
# clang-tidy counts the warnings it suppressed in headers outside the
# checks ("676 warnings generated."); those lines say nothing.
tidy() {
  clang-tidy --quiet "$@" 2> >(grep -v -E '^[0-9]+ warnings? generated\.$' >&2)
}
tidy -p build/native langfunc/*.cpp tables/*.cpp cli/*.cpp pe/*.cpp
# The frame is built for Windows only; its code is checked natively, where
# the stdcall attribute is empty.
tidy module/dllmain.cpp -- -Iinclude -std=c++17
tidy bridge/bridge.cpp -- -Iinclude -Ibridge -std=c++17 -fdeclspec
tidy module/freestanding.c -- -std=c11
cppcheck --enable=warning,performance,portability,style --std=c++17 --error-exitcode=1 --inline-suppr --quiet \
  -I include -I tables -I langfunc -I pe -I bridge langfunc tables module cli pe bridge
echo "lint: clang-tidy and cppcheck found nothing"
