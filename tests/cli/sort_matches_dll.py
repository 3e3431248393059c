#!/usr/bin/env python3
"""The command-line tool sorts lines as mirelo.dll does: the same random
lines (Latvian names, hyphens, apostrophes, case, bytes above 0x7F) sorted
by `mirelo sort` natively and by a host of the DLL under Wine, in all four
flag combinations, each zero-terminated (the default) and --counted.

usage: sort_matches_dll.py NATIVE_MIRELO SORT_HOST_EXE EMULATOR...
"""
import os
import random
import subprocess
import sys
import tempfile


def main():
    cli, host, emulator = sys.argv[1], sys.argv[2], sys.argv[3:]
    if not os.path.exists(cli):
        print("the native build's mirelo tool is missing: %s (build the native preset first)" % cli)
        return 1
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
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "lines.txt")
        with open(path, "wb") as f:
            f.write(b"\n".join(lines) + b"\n")
        failures = 0
        for flags, opts in ((0, []), (1, ["--ignore-case"]), (0x1000, ["--string-sort"]),
                            (0x1001, ["--string-sort", "--ignore-case"])):
            for counted in (False, True):
                mine = subprocess.run([cli, "sort", *opts, *(["--counted"] if counted else []), path],
                                      capture_output=True, check=True).stdout
                dll = subprocess.run([*emulator, host, path, str(flags), *(["counted"] if counted else [])],
                                     capture_output=True, check=True, cwd=os.path.dirname(host)).stdout
                same = mine == dll
                failures += not same
                print("flags 0x%04x%s: %s" % (flags, ", counted" if counted else "",
                                              "same order" if same else "DIFFERENT order"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
