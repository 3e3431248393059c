#!/usr/bin/env bash
# Static checks of the product code (the core, the DLL frames, the tool, served/, pe/, launch/, process/, shortcut/ and reach/): clang-tidy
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
export -f tidy
# Every product source that the native build compiles, as it compiles it,
# checked a few files per process on every processor.
python3 - <<'LIST' | xargs -r -P "$(nproc)" -n 4 bash -c 'tidy -p build/native "$@"' tidy
import json, os
product = ("cli/", "langfunc/", "tables/", "pe/", "launch/", "served/", "bridge/", "shortcut/")
files = {os.path.relpath(e["file"]) for e in json.load(open("build/native/compile_commands.json"))}
print("\n".join(sorted(f for f in files if f.startswith(product))))
LIST
# What the tool does on Windows only, checked as the cross build sees it.
mingw=$(ls -d /usr/lib/gcc/i686-w64-mingw32/*-posix 2>/dev/null | head -n 1)
[ -n "$mingw" ] || mingw=$(ls -d /usr/lib/gcc/i686-w64-mingw32/* | head -n 1)
tidy launch/suspended_win32.cpp launch/system_win32.cpp process/handover_win32.cpp process/image_base_win32.cpp \
  process/code_page_win32.cpp process/trace_win32.cpp cli/run.cpp \
  cli/launcher_win32.cpp cli/shortcut_win32.cpp shortcut/link_win32.cpp -- --target=i686-w64-mingw32 -std=c++17 -Ipe \
  -Ilaunch -Iprocess -Icli -Icli/text -Iserved -Ishortcut -Iinclude \
  -isystem "$mingw/include/c++" -isystem "$mingw/include/c++/i686-w64-mingw32" -isystem /usr/i686-w64-mingw32/include
# mirelo-reach.dll, freestanding, for Windows only.
tidy reach/reach.cpp reach/slots.cpp reach/children.cpp -- --target=i686-w64-mingw32 -std=c++17 -ffreestanding -Iprocess -Ipe \
  -Iinclude \
  -isystem "$mingw/include/c++" -isystem "$mingw/include/c++/i686-w64-mingw32" -isystem /usr/i686-w64-mingw32/include
# The frame is built for Windows only; its code is checked natively, where
# the stdcall attribute is empty.
tidy module/dllmain.cpp -- -Iinclude -std=c++17
tidy bridge/bridge.cpp -- -Iinclude -Ibridge -std=c++17 -fdeclspec
tidy module/freestanding.c -- -std=c11
cppcheck --enable=warning,performance,portability,style --std=c++17 --error-exitcode=1 --inline-suppr --quiet \
  -I include -I tables -I langfunc -I pe -I bridge -I launch -I process -I reach -I cli/text -I served -I shortcut langfunc tables module cli served pe \
  bridge launch process reach shortcut
echo "lint: clang-tidy and cppcheck found nothing"
