#!/usr/bin/env python3
"""The README's SDK block runs as it stands: it is taken from README.md (the
indented block after the line "<!-- sdk-example -->") and run line by line
with bash in a scratch clone of the project, whose build/win32 is this
build. The example host it builds must answer as Latvian.

usage: readme_sdk.py PROJECT_DIR WIN32_BUILD_DIR
"""
import os
import subprocess
import sys
import tempfile

MARKER = "<!-- sdk-example -->"


def block(readme):
    lines = readme.splitlines()
    at = lines.index(MARKER) + 1
    out = []
    while at < len(lines) and lines[at].startswith("    "):
        out.append(lines[at][4:])
        at += 1
    return "\n".join(out)


def main():
    project, build = (os.path.abspath(p) for p in sys.argv[1:3])
    with tempfile.TemporaryDirectory() as d:
        clone = os.path.join(d, "mirelo")
        subprocess.run(["git", "clone", "--quiet", project, clone], check=True)
        os.makedirs(os.path.join(clone, "build"))
        os.symlink(build, os.path.join(clone, "build", "win32"))
        with open(os.path.join(clone, "README.md"), encoding="utf-8") as f:
            script = block(f.read())
        if "cmake --install" not in script:
            print("README.md has no SDK block after %s" % MARKER)
            return 1
        print(script)
        p = subprocess.run(["bash", "-euo", "pipefail", "-c", script], cwd=clone, capture_output=True, text=True)
        print(p.stdout[-2000:], p.stderr[-2000:])
        if p.returncode != 0:
            print("the README's SDK block failed with exit %d" % p.returncode)
            return 1
        if "language id  0x0426" not in p.stdout:
            print("the example host did not answer as Latvian")
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
