#!/usr/bin/env python3
"""The binding row of the benchmarks: `mirelo bind` on a 64 MiB host
against copying the same file with cp and with cat (read and write through
user space, as bind does), best of 5 each, and the peak memory of bind
beside the file's size.

usage: bind_bench.py PATH_TO_MIRELO
"""
import os
import subprocess
import sys
import tempfile
import time

MINIPE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "pe", "minipe.py")

SIZE = 64 << 20


def best(argv, target, stdout=False, runs=5):
    """Best wall time of argv writing a new file `target` (to stdout with
    stdout=True), and its peak RSS in bytes."""
    times, peak = [], 0
    for _ in range(runs):
        if os.path.exists(target):
            os.unlink(target)
        out = open(target, "wb") if stdout else subprocess.DEVNULL
        start = time.perf_counter()
        p = subprocess.Popen(argv, stdout=out, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(p.pid, 0)
        times.append(time.perf_counter() - start)
        peak = max(peak, usage.ru_maxrss * 1024)
        if stdout:
            out.close()
        if os.waitstatus_to_exitcode(status) != 0:
            raise SystemExit("%s failed" % argv)
    return min(times), peak


def main():
    mirelo = sys.argv[1]
    with tempfile.TemporaryDirectory(dir=os.path.dirname(os.path.abspath(mirelo))) as d:
        host, out = os.path.join(d, "big.exe"), os.path.join(d, "out.exe")
        # Made by another process, so that this one stays small: a child's
        # peak memory counts what it had from this process before exec.
        subprocess.run([sys.executable, MINIPE, host, str(SIZE)], check=True)
        size = os.path.getsize(host)
        t_cp, _ = best(["cp", host, out], out)
        t_cat, _ = best(["cat", host], out, stdout=True)
        t_bind, rss = best([mirelo, "bind", host, "-o", out], out)
    target = 2.0
    print("| workload | beside | other ms | mirelo ms | ratio | target |")
    print("|---|---|---:|---:|---:|---|")
    for what, t in (("cp", t_cp), ("cat", t_cat)):
        r = t / t_bind
        verdict = "%s %.2f" % ("ok" if r >= 1 / target else "MISSED", 1 / target)
        print("| bind a %d MiB host | %s | %.1f | %.1f | %.2f | %s |" % (SIZE >> 20, what, t * 1e3, t_bind * 1e3, r,
                                                                       verdict))
    print("peak memory of bind: %.1f MiB for a %.1f MiB file (%.2f copies; target about 2)"
          % (rss / 2**20, size / 2**20, rss / size))


if __name__ == "__main__":
    main()
