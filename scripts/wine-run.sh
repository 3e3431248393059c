#!/usr/bin/env bash
# Runs a Windows program under Wine in a private prefix.
#   wine-run.sh PREFIX_DIR PROGRAM.exe [ARGS...]
# The prefix is created on first use (a few seconds); concurrent callers wait
# for the one that creates it. A program that is not a PE file is refused
# (exit 2): Wine would start a Linux program and return 0 whatever it
# returned, so a test run that way could never fail.
set -euo pipefail
prefix=$(realpath -m "$1")  # Wine takes only an absolute prefix
shift

is_pe() {  # is_pe FILE: an MZ header whose e_lfanew points at "PE\0\0"
  [ -f "$1" ] && [ "$(head -c 2 "$1")" = MZ ] || return 1
  local at
  at=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
  [ -n "$at" ] && [ "$(od -An -c -j"$at" -N4 "$1" | tr -d ' ')" = 'PE\0\0' ]
}
if [ $# -eq 0 ] || ! is_pe "$1"; then
  echo "wine-run.sh: not a PE program: ${1:-(none given)}" >&2
  exit 2
fi

export WINEPREFIX=$prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# No display, unless WINE_RUN_DISPLAY names one (a test's own Xvfb): no
# program's window reaches the desktop of whoever runs the tests.
if [ -n "${WINE_RUN_DISPLAY:-}" ]; then
  export DISPLAY=$WINE_RUN_DISPLAY
else
  unset DISPLAY
fi
unset WAYLAND_DISPLAY

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      wineboot -i >/dev/null 2>&1 || true
      wineserver -w || true
    fi
  ) 9>"$WINEPREFIX.lock"
fi

# A server that outlives its last program by a few seconds: started anew
# for each program, it takes most of a second (exit 2: one is running).
# The prefix's services start with the server's first program and live as
# long as the server, holding open the output they inherit: so that a
# caller that reads a program's output to its end (CTest does) does not
# wait for the server, they start here, from a program with none, while
# other callers wait. Neither holds the lock.
(
  flock 9
  if wineserver -p 10 </dev/null >/dev/null 2>&1 9>&-; then
    wine cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
  fi
) 9>"$WINEPREFIX.lock"
exec wine "$@"
