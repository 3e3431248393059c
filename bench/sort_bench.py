#!/usr/bin/env python3
"""The sorting rows of the benchmarks: `mirelo sort` on 1,000,000 and on
8,000,000 (about 200 MB) Latvian register lines (code page 1257, and the same lines in UTF-8 with --utf8) against GNU
sort on the UTF-8 lines, with LC_ALL=C and, when localedef can build one
here, a Latvian locale. Best of 3 each, with the peak memory of mirelo sort
beside the input's size.

usage: sort_bench.py PATH_TO_MIRELO
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

SIZES = (1_000_000, 8_000_000)  # lines
SURNAMES = ["Bērziņš", "Kalniņš", "Ozols", "Liepiņš", "Krūmiņš", "Jansons", "Zariņš", "Pētersons", "Vītols",
            "Kļaviņš", "Balodis", "Eglītis", "Šmits", "Grīnbergs", "Ābele", "Lācis", "Siliņš", "Kārkliņš",
            "Dzenis", "Ķēniņš", "Žagars", "Čakste", "Ūdris", "Roze", "Vanags", "Lapiņš", "Strautiņš",
            "Priede", "Gailis", "Kronbergs", "Zvaigzne", "Sprūds", "Mežs", "Avotiņš", "Dūmiņš", "Rubenis"]
NAMES = ["Jānis", "Pēteris", "Anna", "Līga", "Andris", "Ilze", "Māris", "Inese", "Juris", "Dace", "Kārlis",
         "Ēriks", "Ieva", "Zane", "Guntis", "Aija", "Edgars", "Kristīne", "Oskars", "Ņina", "Aivars", "Laura"]
CITIES = ["Rīga", "Cēsis", "Ventspils", "Daugavpils", "Liepāja", "Jelgava", "Jūrmala", "Valmiera", "Ogre",
          "Tukums", "Sigulda", "Kuldīga", "Bauska", "Dobele", "Līvāni", "Ādaži"]


def make(path_1257, path_utf8, count=SIZES[0]):
    # A register of people: surname, name, city and a house number, with
    # hyphenated double surnames here and there.
    rng = random.Random(1257)
    lines = []
    for _ in range(count):
        surname = rng.choice(SURNAMES)
        if rng.random() < 0.1:
            surname += "-" + rng.choice(SURNAMES)
        lines.append("%s %s, %s %d" % (surname, rng.choice(NAMES), rng.choice(CITIES), rng.randint(1, 200)))
    text = "\n".join(lines) + "\n"
    with open(path_1257, "wb") as f:
        f.write(text.encode("cp1257"))
    with open(path_utf8, "wb") as f:
        f.write(text.encode("utf-8"))


def runs_of(argv, out, env, runs):
    """Wall times and CPU times (user and system) of `runs` runs of argv
    writing to `out`, and the largest peak RSS in bytes."""
    walls, cpus, peak = [], [], 0
    for _ in range(runs):
        with open(out, "wb") as o:
            start = time.perf_counter()
            p = subprocess.Popen(argv, stdout=o, env=env)
            _, status, usage = os.wait4(p.pid, 0)
            walls.append(time.perf_counter() - start)
        cpus.append(usage.ru_utime + usage.ru_stime)
        peak = max(peak, usage.ru_maxrss * 1024)
        if os.waitstatus_to_exitcode(status) != 0:
            raise SystemExit("%s failed" % argv)
    return walls, cpus, peak


def best(argv, out, env=None, runs=3):
    walls, _, peak = runs_of(argv, out, env, runs)
    return min(walls), peak


def timed(argv, out, env=None, runs=5):
    """Median wall time and CPU time of argv, and its peak RSS."""
    walls, cpus, peak = runs_of(argv, out, env, runs)
    return sorted(walls)[runs // 2], sorted(cpus)[runs // 2], peak


def threads_rows(mirelo, count):
    """mirelo sort --utf8 on one thread and on its default, and both
    encodings on two processors, each beside GNU sort with LC_ALL=C on the
    same, interleaved: wall time, CPU time and peak memory."""
    with tempfile.TemporaryDirectory() as d:
        cp, utf8, out = os.path.join(d, "lines.1257"), os.path.join(d, "lines.utf8"), os.path.join(d, "out")
        subprocess.run([sys.executable, __file__, "--make", cp, utf8, str(count)], check=True)
        env_c = dict(os.environ, LC_ALL="C")
        # Each tool on its default threads, both held to the first two
        # processors (as a machine of two has them), in both encodings.
        utf8_args = ["--utf8", utf8]
        runs = [("1 thread", [], ["--parallel=1"], ["--parallel=1"], utf8_args),
                ("default threads", [], [], [], utf8_args)]
        if shutil.which("taskset"):
            two = ["taskset", "-c", "0,1"]
            runs += [("2 processors", two, [], [], utf8_args), ("2 processors", two, [], [], ["--cp1257", cp])]
        for label, held, ours, theirs, mine_args in runs:
            gnu = timed([*held, "sort", *theirs, utf8], out, env_c)
            mine = timed([*held, mirelo, "sort", *ours, *mine_args], out)
            size = os.path.getsize(mine_args[-1])
            print("| mirelo sort%s, %s, %d lines | GNU sort LC_ALL=C, %s | wall %.0f / %.0f ms (%.2f; target 1.5) | "
                  "CPU %.0f / %.0f ms (%.2f of GNU's; target at most 1) | peak %.2f times the input (target 3) |"
                  % (" --utf8" if "--utf8" in mine_args else " (cp1257)", label, count, label, gnu[0] * 1e3,
                     mine[0] * 1e3, gnu[0] / mine[0], mine[1] * 1e3, gnu[1] * 1e3, mine[1] / gnu[1], mine[2] / size))


def measure(mirelo, count):
    """Prints the rows for a register of `count` lines."""
    with tempfile.TemporaryDirectory() as d:
        cp, utf8, out = os.path.join(d, "lines.1257"), os.path.join(d, "lines.utf8"), os.path.join(d, "out")
        # Made by another process: a child's peak memory counts what it had
        # from this one before exec.
        subprocess.run([sys.executable, __file__, "--make", cp, utf8, str(count)], check=True)
        env_c = dict(os.environ, LC_ALL="C")
        t_c, _ = best(["sort", utf8], out, env_c)
        rows = [("GNU sort, LC_ALL=C", t_c)]
        locales = os.path.join(d, "locales")
        os.makedirs(locales)
        made = shutil.which("localedef") and subprocess.run(
            ["localedef", "-i", "lv_LV", "-f", "UTF-8", os.path.join(locales, "lv_LV.UTF-8")],
            capture_output=True).returncode in (0, 1)
        if made and os.path.isdir(os.path.join(locales, "lv_LV.UTF-8")):
            env_lv = dict(os.environ, LOCPATH=locales, LC_ALL="lv_LV.UTF-8")
            t_lv, _ = best(["sort", utf8], out, env_lv)
            rows.append(("GNU sort, lv_LV.UTF-8", t_lv))
        t_m, rss_m = best([mirelo, "sort", "--cp1257", cp], out)
        t_u, rss_u = best([mirelo, "sort", "--utf8", utf8], out)
        size_cp, size_u = os.path.getsize(cp), os.path.getsize(utf8)
    for what, t_other in rows:
        for mine, t in (("mirelo sort (cp1257)", t_m), ("mirelo sort --utf8", t_u)):
            r = t_other / t
            target = "%s 1.00" % ("ok" if r >= 1 else "MISSED") if "LC_ALL=C" in what else "-"
            print("| %s, %d lines | %s | %.0f | %.0f | %.2f | %s |" % (mine, count, what, t_other * 1e3, t * 1e3, r,
                                                                    target))
    for mine, rss, size in (("mirelo sort", rss_m, size_cp), ("mirelo sort --utf8", rss_u, size_u)):
        print("peak memory of %s, %d lines: %.1f MiB for %.1f MiB of input (%.2f times; target at most 3)"
              % (mine, count, rss / 2**20, size / 2**20, rss / size))


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "--make":
        make(sys.argv[2], sys.argv[3], int(sys.argv[4]))
        return
    print("| workload | beside | other ms | mirelo ms | ratio | target |")
    print("|---|---|---:|---:|---:|---|")
    for count in SIZES:
        measure(sys.argv[1], count)
    print()
    print("| workload | beside | wall, GNU / mirelo (ratio) | CPU time, mirelo / GNU | peak memory |")
    print("|---|---|---|---|---|")
    threads_rows(sys.argv[1], SIZES[0])


if __name__ == "__main__":
    main()
