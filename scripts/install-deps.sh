#!/usr/bin/env bash
# Installs what the build and the tests need and a fresh machine lacks:
# the mingw-w64 i686 cross compiler and Wine (32- and 64-bit), the aarch64 cross
# compiler and qemu-user, and anything missing
# of the native test, benchmark, fuzz and lint tools. Safe to run again: it
# installs only what is missing.
set -euo pipefail

need=()
command -v i686-w64-mingw32-g++ >/dev/null 2>&1 || need+=(g++-mingw-w64-i686)
command -v wine >/dev/null 2>&1 || need+=(wine)
dpkg -s wine32:i386 >/dev/null 2>&1 || need+=(wine32:i386)
# wine64 makes each prefix a 64-bit one, where 32-bit programs run as on a
# 64-bit Windows and a reached host can start a 64-bit child.
dpkg -s wine64 >/dev/null 2>&1 || need+=(wine64)
# The aarch64 build of the core, the tool and the unit tests, run under qemu-user.
command -v aarch64-linux-gnu-g++ >/dev/null 2>&1 || need+=(g++-aarch64-linux-gnu)
command -v qemu-aarch64 >/dev/null 2>&1 || need+=(qemu-user)
command -v cmake >/dev/null 2>&1 || need+=(cmake)
command -v python3 >/dev/null 2>&1 || need+=(python3)
# Xvfb: a display for the windows of the code page tests' hosts.
command -v Xvfb >/dev/null 2>&1 || need+=(xvfb)
# makensis: the ANSI installer whose windows' texts a code page test reads.
command -v makensis >/dev/null 2>&1 || need+=(nsis)
# Native tests, benchmarks, fuzzers and static checks; a new machine has
# these, but a trimmed one may not.
# dpkg-dev, man-db, groff-base and lintian: the Debian package of the tool, its man page and its checks;
# desktop-file-utils: desktop-file-validate, which checks the package's desktop entry and those that shortcut writes;
# llvm: llvm-readobj, the tests' reader of a PE file's imports and of its resources (a shortcut's icon).
for pkg in libgtest-dev libbenchmark-dev libicu-dev clang libclang-rt-14-dev clang-tidy cppcheck \
           dpkg-dev man-db groff-base lintian desktop-file-utils llvm; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done

if [ ${#need[@]} -eq 0 ]; then
  exit 0
fi

SUDO=
[ "$(id -u)" -eq 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
echo "installing: ${need[*]}" >&2
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
