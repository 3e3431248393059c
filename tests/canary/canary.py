#!/usr/bin/env python3
"""The canary: a test that must fail, started as every Python test of the
build is, and running a Windows program through the same emulator as the
Windows tests. That program exits 3; this script then exits 1, and CTest,
which expects the failure (WILL_FAIL), passes it. If the script is
wrapped in the emulator, or the emulator loses a program's exit code, the
script's failure is lost and CTest reports the canary as failed.

usage: canary.py FAILING_EXE EMULATOR...
"""
import subprocess
import sys


def main():
    exe, emulator = sys.argv[1], sys.argv[2:]
    rc = subprocess.run([*emulator, exe]).returncode
    if rc != 3:
        print("the canary's program exited %d under %s, not 3: an exit code is lost" % (rc, " ".join(emulator)))
        return 0
    return 1


if __name__ == "__main__":
    sys.exit(main())
