#!/usr/bin/env python3
"""The SDK's README.txt names every file that the SDK installs, in its
list of what each file is, and names no file that it lacks: the install
tree of the win32 build, made into a scratch folder.

usage: sdk_files.py WIN32_BUILD_DIR
"""
import os
import re
import subprocess
import sys
import tempfile


def listed(readme):
    """The paths in the first column of "What each file is"."""
    section = readme.split("What each file is\n", 1)[1].split("\n\n", 1)[0]
    return {m.group(1) for m in re.finditer(r"^(\S+)\s", section, re.M) if not m.group(1).startswith("-")}


def main():
    with tempfile.TemporaryDirectory() as root:
        subprocess.run(["cmake", "--install", sys.argv[1], "--prefix", root], check=True, capture_output=True)
        files = {os.path.relpath(os.path.join(d, f), root).replace(os.sep, "/")
                 for d, _, names in os.walk(root) for f in names}
        with open(os.path.join(root, "README.txt"), encoding="utf-8") as f:
            names = listed(f.read())
    # A folder in the list stands for the files under it.
    covered = {f for f in files if f in names or any(n.endswith("/") and f.startswith(n) for n in names)}
    missing = sorted(files - covered)
    stale = sorted(n for n in names if n not in files and not any(f.startswith(n) for f in files if n.endswith("/")))
    for f in missing:
        print("README.txt does not say what %s is" % f)
    for n in stale:
        print("README.txt names %s, which the SDK does not hold" % n)
    print("%d files, %d problems" % (len(files), len(missing) + len(stale)))
    return 1 if missing or stale else 0


if __name__ == "__main__":
    sys.exit(main())
