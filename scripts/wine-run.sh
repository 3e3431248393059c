#!/usr/bin/env bash
# Runs a Windows program under Wine in a private prefix.
#   wine-run.sh PREFIX_DIR PROGRAM.exe [ARGS...]
# The prefix is created on first use (a few seconds); concurrent callers wait
# for the one that creates it.
set -euo pipefail
prefix=$(realpath -m "$1")  # Wine takes only an absolute prefix
shift

export WINEPREFIX=$prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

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

exec wine "$@"
