#!/usr/bin/env python3
"""The README's SDK block runs as it stands: it is taken from README.md (the
indented block after the line "<!-- sdk-example -->") and run line by line
with bash in a scratch clone of the project, whose build/native is this
native build and whose build/win32 stands for this win32 build (see
stand_in). The example host it builds must answer as Latvian. Then each
block after "<!-- doc-example -->" in the README and doc/*.md runs the
same way, with the tool and the hosts as they are built; a command whose
comment is less, equal or greater must print that.

usage: readme_sdk.py PROJECT_DIR WIN32_BUILD_DIR NATIVE_BUILD_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile

MARKER = "<!-- sdk-example -->"


DOC_MARKER = "<!-- doc-example -->"


def blocks(text, marker):
    """The indented blocks right after each line `marker`."""
    lines = text.splitlines()
    found = []
    for at, line in enumerate(lines):
        if line != marker:
            continue
        out = []
        at += 1
        while at < len(lines) and lines[at].startswith("    "):
            out.append(lines[at][4:])
            at += 1
        found.append("\n".join(out))
    return found


def block(readme):
    return blocks(readme, MARKER)[0]


def stand_in(build, folder, stage):
    """Makes `folder` stand for the win32 build: links to its files but
    for bin/, a copy, as the blocks run the tool on the hosts there, and
    CPackConfig.cmake, which packs an install of the build into `stage`
    (../cpack_from_install.cmake), as cpack in the build would first
    build it, under the tests that run its programs."""
    os.makedirs(folder)
    # (The Wine prefix too, before the first program under Wine makes it.)
    for name in set(os.listdir(build)) | {"wineprefix"}:
        if name == "bin":
            shutil.copytree(os.path.join(build, name), os.path.join(folder, name), symlinks=True)
        elif name != "CPackConfig.cmake":
            os.symlink(os.path.join(build, name), os.path.join(folder, name))
    subprocess.run(["cmake", "-DBUILD=" + build, "-DSTAGE=" + stage, "-DCONFIG=" + os.path.join(folder, "CPackConfig.cmake"),
                    "-P", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cpack_from_install.cmake")],
                   check=True, capture_output=True)


def run_doc_blocks(clone):
    """Runs the blocks of the README and the doc pages; returns the number
    of failures."""
    failures = 0
    doc = os.path.join(clone, "doc")
    pages = ["../README.md"] + sorted(n for n in os.listdir(doc) if n.endswith(".md"))
    for name in pages:
        with open(os.path.join(doc, name), encoding="utf-8") as f:
            scripts = blocks(f.read(), DOC_MARKER)
        if name == "../README.md" and len(scripts) < 4:
            print("README.md: %d blocks after %s, not the four of its commands" % (len(scripts), DOC_MARKER))
            failures += 1
        for script in scripts:
            p = subprocess.run(["bash", "-euo", "pipefail", "-c", script], cwd=clone, capture_output=True, text=True)
            if p.returncode != 0:
                print("doc/%s: a block failed with exit %d:\n%s\n%s" % (name, p.returncode, script, p.stderr[-1000:]))
                failures += 1
            for line in script.splitlines():
                command, _, comment = line.partition("  #")
                if comment.strip() not in ("less", "equal", "greater"):
                    continue
                p = subprocess.run(["bash", "-c", command], cwd=clone, capture_output=True, text=True)
                if p.stdout.strip() != comment.strip():
                    print("doc/%s: '%s' printed %r, not %s" % (name, command.strip(), p.stdout.strip(),
                                                              comment.strip()))
                    failures += 1
    return failures


def main():
    project, build, native = (os.path.abspath(p) for p in sys.argv[1:4])
    with tempfile.TemporaryDirectory() as d:
        clone = os.path.join(d, "mirelo")
        subprocess.run(["git", "clone", "--quiet", project, clone], check=True)
        os.makedirs(os.path.join(clone, "build"))
        stand_in(build, os.path.join(clone, "build", "win32"), os.path.join(d, "stage"))
        os.symlink(native, os.path.join(clone, "build", "native"))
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
        if run_doc_blocks(clone) != 0:
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
