#!/usr/bin/env python3
"""Real PE files that this project did not build: the programs and DLLs
that Wine ships in its i386-windows folder. Each one either binds, and
unbind gives its bytes back, or is refused with one line and exit 1; none
crashes. `mirelo imports` agrees with llvm-readobj on every slot of each
file and of each bound result, and each bound result keeps every slot at
its RVA, with no bound imports or time stamps left.

usage: corpus.py PATH_TO_MIRELO [FOLDER]
"""
import concurrent.futures
import glob
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from readobj import bound_structure_problems, check_against_readobj  # noqa: E402

FOLDERS = ["/usr/lib/i386-linux-gnu/wine/i386-windows", "/usr/lib/wine/i386-windows"]

def imports_agree(mirelo, path):
    """What `mirelo imports` of path gets wrong against llvm-readobj."""
    p = subprocess.run([mirelo, "imports", "--json", path], capture_output=True)
    if p.returncode != 0:
        return ["%s: imports exit %d: %s" % (path, p.returncode, p.stderr.decode(errors="replace"))]
    return ["%s: %s" % (path, why) for why in check_against_readobj(json.loads(p.stdout), path)]


def check(mirelo, path, d):
    """One file through imports, bind and unbind, in the folder d: its
    problems, and whether it bound or the reason bind gave for refusing."""
    problems = imports_agree(mirelo, path)
    out, back = os.path.join(d, "bound"), os.path.join(d, "back")
    p = subprocess.run([mirelo, "bind", path, "-o", out], capture_output=True)
    err = p.stderr.decode(errors="replace").strip().splitlines()
    if p.returncode == 0:
        problems += imports_agree(mirelo, out)
        problems += ["%s: bound: %s" % (path, why) for why in bound_structure_problems(path, out)]
        u = subprocess.run([mirelo, "unbind", out, "-o", back], capture_output=True)
        with open(back, "rb") as a, open(path, "rb") as b:
            if u.returncode != 0 or a.read() != b.read():
                problems.append("%s: unbind did not give the original back" % path)
        return problems, None
    if p.returncode == 1 and len(err) == 1 and not os.path.exists(out):
        return problems, err[0].split(": ", 2)[-1].split(":")[0]
    return problems + ["%s: bind exit %d, %r" % (path, p.returncode, err)], "(failed)"


def main():
    mirelo = sys.argv[1]
    folder = sys.argv[2] if len(sys.argv) > 2 else next((f for f in FOLDERS if os.path.isdir(f)), None)
    if folder is None:
        print("Wine's i386-windows folder is missing (scripts/install-deps.sh installs Wine)")
        return 1
    files = sorted(glob.glob(os.path.join(folder, "*.exe")) + glob.glob(os.path.join(folder, "*.dll")))
    problems, bound, refused = [], 0, {}
    # Each file in a folder of its own, on every processor this test may use.
    with tempfile.TemporaryDirectory() as d, \
            concurrent.futures.ThreadPoolExecutor(len(os.sched_getaffinity(0))) as pool:
        folders = [os.path.join(d, str(i)) for i in range(len(files))]
        for f in folders:
            os.mkdir(f)
        for found, reason in pool.map(lambda args: check(mirelo, *args), zip(files, folders)):
            problems += found
            if reason is None:
                bound += 1
            else:
                refused[reason] = refused.get(reason, 0) + 1
    print("%d files: %d bound and unbound to the same bytes, %d refused" % (len(files), bound,
                                                                          sum(refused.values())))
    for reason, n in sorted(refused.items(), key=lambda kv: -kv[1]):
        print("  %4d  %s" % (n, reason))
    for p in problems[:50]:
        print("PROBLEM", p)
    return 1 if problems or not files else 0


if __name__ == "__main__":
    sys.exit(main())
