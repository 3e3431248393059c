#!/usr/bin/env bash
# Main job: installs what is missing, builds everything (native core and
# tests, mirelo.dll and its hosts) and runs the demo host under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh native win32
cmake --build --preset win32 --target run-demo
