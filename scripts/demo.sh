#!/usr/bin/env bash
# Main job: installs what is missing, builds everything (native core and
# tests, mirelo.dll and its hosts; the build's own lines go to
# build/logs/demo-build.log) and runs the demo host under Wine. Then binds
# a plain host, built as an ordinary kernel32/user32 client, to mirelo.dll
# and its bridge, and again straight to mirelo.dll (--direct), and shows
# its answers in the three forms side by side, with what each line shows.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p build/logs
log=build/logs/demo-build.log
echo "building the native and win32 trees (the build's lines: $log)"
if ! bash scripts/build.sh native win32 >"$log" 2>&1; then
  tail -n 40 "$log"
  echo "demo: the build failed; all of it is in $log" >&2
  exit 1
fi
cmake --build --preset win32 --target run-demo 2>&1 | grep -v -E '^\[[ 0-9]+%\] (Built target|Building|Linking)'

work=build/win32/bind-demo
rm -rf "$work"
mkdir -p "$work"
cp build/win32/bin/demo_plain_host.exe "$work/host.exe"
cp build/win32/bin/mirelo.dll build/win32/bin/mirelo-bridge.dll "$work/"
run() { scripts/wine-run.sh "$PWD/build/win32/wineprefix" "$@"; }
echo
echo "== a plain host, as built, bound (mirelo bind host.exe -o bound.exe) and bound --direct"
run "$work/host.exe" >"$work/before.txt"
build/native/bin/mirelo bind "$work/host.exe" -o "$work/bound.exe" >"$work/bind.txt" 2>&1
build/native/bin/mirelo bind "$work/host.exe" -o "$work/direct.exe" --direct >/dev/null 2>&1
run "$work/bound.exe" >"$work/after.txt"
run "$work/direct.exe" >"$work/direct.txt"
sed 's/^/  /' "$work/bind.txt"
echo
python3 - "$work/before.txt" "$work/after.txt" "$work/direct.txt" <<'PY'
import sys
columns = [open(p, encoding="utf-8").read().splitlines() for p in sys.argv[1:4]]
print("%-41s | %-41s | %s" % ("as built (the system's answers)", "bound (mirelo.dll, its bridge)", "bound --direct (mirelo.dll)"))
for a, b, c in zip(*columns):
    print("%-41s | %-41s | %s" % (a, b, c))
PY
cat <<'TEXT'

What the lines show:
  language        GetUserDefaultLangID: mirelo.dll answers 0x0426, whatever the system is set to.
  short date,     GetLocaleInfoA for 0x0426 from mirelo.dll's own table, the same on every machine.
  decimal
  user language   GetLocaleInfoA(LOCALE_USER_DEFAULT, ...): mirelo.dll answers Latvian locales only
                  and refuses the default ones (0); the bridge takes the user's default as Latvian.
  sorted          CompareStringA with mirelo.dll's weights, laid out as code page 1251 lays out its
                  letters: A-Z first, then the letters beyond them, so Ābols sorts after Zars. The
                  system sorts Ā beside A.
  ANSI code page  GetACP is no mirelo.dll export: the bridge answers 1257; bound --direct, the host
                  keeps the system's answer.
The bridge hands the system what mirelo.dll refuses (CP_OEMCP, CP_UTF8, other locales); the
module's differences from the system, all of them: doc/compatibility.md.
TEXT
