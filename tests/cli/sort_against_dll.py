#!/usr/bin/env python3
"""The command-line tool sorts lines as mirelo.dll compares them. The same
random lines (Latvian names, hyphens, apostrophes, case, bytes above 0x7F)
are sorted by `mirelo sort` natively in all four flag combinations, each
zero-terminated (the default) and --counted. Then one process of a host of
the DLL under Wine checks each output:
  - every line compares less than or equal to the next by the DLL's
    CompareStringA;
  - where the comparison is a total order, the output is the host's own
    std::stable_sort of the lines, byte for byte: string sort on every
    line; zero-terminated word sort on lines that neither start nor end
    in apostrophes and hyphens; counted word sort on lines without them.
Each output is also a permutation of its input. Elsewhere word sort can
compare in a cycle (counted, "ab" is greater than "a-bĀ", which is greater
than "abX", which is greater than "ab": where one string ends, the first
difference passed over decides), so no order agrees with every pair and
two correct sorts may differ.

usage: sort_against_dll.py NATIVE_MIRELO SORT_HOST_EXE EMULATOR...
"""
import os
import random
import subprocess
import sys
import tempfile

MODES = ((0, []), (1, ["--ignore-case"]), (0x1000, ["--string-sort"]), (0x1001, ["--string-sort", "--ignore-case"]))


def make_lines():
    rng = random.Random(1257)
    words = ["Ābols", "ābele", "Bērziņš", "bērzs", "co-op", "coop", "it's", "its", "Ozols", "ozols", "Šmits",
             "šķērslis", "Liepāja", "liepa", "A-B", "a-b", "ab", "--", "'", "Žagata"]
    lines = []
    for _ in range(3000):
        w = rng.choice(words)
        if rng.random() < 0.5:
            w += rng.choice(["", " ", "-", "'", "x", "X", "ā", "Ā"]) + rng.choice(words)
        if rng.random() < 0.25:  # ends and starts in hyphens and apostrophes, where -1 and counts part
            w = rng.choice(["", "-", "'"]) + w + rng.choice(["-", "'", "--", "-'"])
        lines.append(w.encode("cp1257"))
    return lines


def write_lines(path, lines):
    with open(path, "wb") as f:
        f.write(b"".join(l + b"\n" for l in lines))


def read_lines(path):
    with open(path, "rb") as f:
        return f.read().split(b"\n")[:-1]


def main():
    cli, host, emulator = sys.argv[1], sys.argv[2], sys.argv[3:]
    if not os.path.exists(cli):
        print("the native build's mirelo tool is missing: %s (build the native preset first)" % cli)
        return 1
    lines = make_lines()
    plain = [l for l in lines if l and l[:1] not in b"'-" and l[-1:] not in b"'-"]
    bare = [l for l in lines if b"'" not in l and b"-" not in l]
    failures = []
    with tempfile.TemporaryDirectory() as d:
        inputs = {"all": lines, "plain": plain, "bare": bare}
        # The lines on which each comparison is a total order.
        total = {(False, False): ["plain"], (False, True): ["bare"], (True, False): ["all"], (True, True): ["all"]}
        for name, content in inputs.items():
            write_lines(os.path.join(d, name + ".txt"), content)
        jobs, checks, compares = [], [], []
        for flags, opts in MODES:
            for counted in (False, True):
                mode = "counted" if counted else "-1"
                names = total[bool(flags & 0x1000), counted]
                for name in names + (["all"] if "all" not in names else []):
                    out = os.path.join(d, "%s.%x.%s.txt" % (name, flags, mode))
                    with open(out, "wb") as f:
                        subprocess.run([cli, "sort", "--cp1257", *opts, *(["--counted"] if counted else []),
                                        os.path.join(d, name + ".txt")], stdout=f, check=True)
                    if sorted(read_lines(out)) != sorted(inputs[name]):
                        failures.append("%s: not a permutation of its input" % out)
                    jobs += ["check", str(flags), mode, out]
                    checks.append(out)
                for name in names:
                    copy = os.path.join(d, "%s.%x.%s.ref" % (name, flags, mode))
                    write_lines(copy, inputs[name])
                    jobs += ["sort", str(flags), mode, copy]
                    compares.append((os.path.join(d, "%s.%x.%s.txt" % (name, flags, mode)), copy + ".dll"))
        p = subprocess.run([*emulator, host, *jobs], capture_output=True, text=True, cwd=os.path.dirname(host))
        if p.returncode != 0:
            print("the sort host exited %d: %s" % (p.returncode, p.stderr))
            return 1
        reports = [l for l in p.stdout.splitlines() if " out of order" in l]
        if len(reports) != len(checks):
            print("the sort host checked %d outputs of %d:\n%s" % (len(reports), len(checks), p.stdout))
            return 1
        failures += [r for r in reports if not r.endswith(": 0 out of order")]
        for mine, dll in compares:
            same = read_lines(mine) == read_lines(dll)
            print("%s: %s" % (os.path.basename(mine), "the DLL host's order" if same else "DIFFERENT order"))
            if not same:
                failures.append("%s differs from the DLL host's stable sort" % os.path.basename(mine))
        print("%d outputs checked by the DLL's CompareStringA, %d compared with its stable sort" %
              (len(checks), len(compares)))
    for f in failures:
        print("FAILED", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
