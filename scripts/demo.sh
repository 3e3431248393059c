#!/usr/bin/env bash
# Main job: installs what is missing, builds everything (native core and
# tests, mirelo.dll and its hosts) and runs the demo host under Wine. Then
# binds a plain host, built as an ordinary kernel32/user32 client, to
# mirelo.dll and its bridge, and shows its answers before and after, side
# by side.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh native win32
cmake --build --preset win32 --target run-demo

work=build/win32/bind-demo
rm -rf "$work"
mkdir -p "$work"
cp build/win32/bin/demo_plain_host.exe "$work/host.exe"
cp build/win32/bin/mirelo.dll build/win32/bin/mirelo-bridge.dll "$work/"
run() { scripts/wine-run.sh "$PWD/build/win32/wineprefix" "$@"; }
echo
echo "== a plain host, as built and after: mirelo bind host.exe -o host.exe"
run "$work/host.exe" >"$work/before.txt"
build/native/bin/mirelo bind "$work/host.exe" -o "$work/host.exe" >"$work/bind.txt" 2>&1
run "$work/host.exe" >"$work/after.txt"
sed 's/^/  /' "$work/bind.txt"
echo
python3 - "$work/before.txt" "$work/after.txt" <<'PY'
import sys
before, after = (open(p, encoding="utf-8").read().splitlines() for p in sys.argv[1:3])
print("%-56s | %s" % ("as built (the system's answers)", "bound (mirelo.dll and its bridge)"))
for a, b in zip(before, after):
    print("%-56s | %s" % (a, b))
PY
