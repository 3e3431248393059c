#!/usr/bin/env python3
"""Real PE files that this project did not build: the programs and DLLs
that Wine ships in its i386-windows folder. Each one either binds, and
unbind gives its bytes back, or is refused with one line and exit 1; none
crashes. `mirelo imports` agrees with llvm-readobj on every slot of each
file and of each bound result, and each bound result keeps every slot at
its RVA, with no bound imports or time stamps left.

usage: corpus.py PATH_TO_MIRELO [FOLDER]
"""
import glob
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from readobj import bound_structure_problems, check_against_readobj  # noqa: E402

FOLDERS = ["/usr/lib/i386-linux-gnu/wine/i386-windows", "/usr/lib/wine/i386-windows"]

def main():
    mirelo = sys.argv[1]
    folder = sys.argv[2] if len(sys.argv) > 2 else next((f for f in FOLDERS if os.path.isdir(f)), None)
    if folder is None:
        print("Wine's i386-windows folder is missing (scripts/install-deps.sh installs Wine)")
        return 1
    files = sorted(glob.glob(os.path.join(folder, "*.exe")) + glob.glob(os.path.join(folder, "*.dll")))
    problems, bound, refused = [], 0, {}

    def imports_agree(path):
        p = subprocess.run([mirelo, "imports", "--json", path], capture_output=True)
        if p.returncode != 0:
            problems.append("%s: imports exit %d: %s" % (path, p.returncode, p.stderr.decode(errors="replace")))
            return
        for why in check_against_readobj(json.loads(p.stdout), path):
            problems.append("%s: %s" % (path, why))

    with tempfile.TemporaryDirectory() as d:
        out, back = os.path.join(d, "bound"), os.path.join(d, "back")
        for path in files:
            imports_agree(path)
            p = subprocess.run([mirelo, "bind", path, "-o", out], capture_output=True)
            err = p.stderr.decode(errors="replace").strip().splitlines()
            if p.returncode == 0:
                bound += 1
                imports_agree(out)
                problems.extend("%s: bound: %s" % (path, why) for why in bound_structure_problems(path, out))
                u = subprocess.run([mirelo, "unbind", out, "-o", back], capture_output=True)
                with open(back, "rb") as a, open(path, "rb") as b:
                    if u.returncode != 0 or a.read() != b.read():
                        problems.append("%s: unbind did not give the original back" % path)
                os.unlink(out)
            elif p.returncode == 1 and len(err) == 1 and not os.path.exists(out):
                reason = err[0].split(": ", 2)[-1].split(":")[0]
                refused[reason] = refused.get(reason, 0) + 1
            else:
                problems.append("%s: bind exit %d, %r" % (path, p.returncode, err))
    print("%d files: %d bound and unbound to the same bytes, %d refused" % (len(files), bound,
                                                                          sum(refused.values())))
    for reason, n in sorted(refused.items(), key=lambda kv: -kv[1]):
        print("  %4d  %s" % (n, reason))
    for p in problems[:50]:
        print("PROBLEM", p)
    return 1 if problems or not files else 0


if __name__ == "__main__":
    sys.exit(main())
