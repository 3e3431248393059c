#!/usr/bin/env python3
"""The Debian package of the tool: `cpack -G DEB` in the native build makes
it; installed into a scratch root with `dpkg -x`, the tool runs from there
and its man page renders.

usage: package_test.py NATIVE_BUILD_DIR
"""
import glob
import os
import subprocess
import sys
import tempfile


def main():
    build = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as d:
        subprocess.run(["cpack", "-G", "DEB", "-B", d], cwd=build, check=True, capture_output=True)
        debs = glob.glob(os.path.join(d, "*.deb"))
        if len(debs) != 1:
            print("cpack made %d packages" % len(debs))
            return 1
        fields = subprocess.run(["dpkg-deb", "-f", debs[0], "Package", "Version", "Depends"], capture_output=True,
                                text=True, check=True).stdout
        print(fields)
        root = os.path.join(d, "root")
        subprocess.run(["dpkg", "-x", debs[0], root], check=True)
        tool = os.path.join(root, "usr", "bin", "mirelo")
        out = subprocess.run([tool, "locale", "SNATIVELANGNAME"], capture_output=True, text=True)
        page = os.path.join(root, "usr", "share", "man", "man1", "mirelo.1.gz")
        shown = subprocess.run(["man", "-l", page], capture_output=True, text=True,
                               env=dict(os.environ, MANPAGER="cat", MANWIDTH="80")).stdout
        problems = []
        if "Package: mirelo" not in fields or "libc6" not in fields:
            problems.append("package fields: %r" % fields)
        if out.returncode != 0 or "latviešu" not in out.stdout:
            problems.append("the installed tool printed %r" % (out.stdout + out.stderr))
        if "mirelo bind" not in shown:
            problems.append("the installed man page did not render")
        for p in problems:
            print(p)
        return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
