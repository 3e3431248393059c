#!/usr/bin/env python3
"""Turns the native benchmark's JSON output into the table of ratios that
the module is held to: each row names what mirelo is set beside, the
median times of both, their ratio (other/mirelo, higher is better) and the
ratio it must reach.

usage: report.py native_bench.json
"""
import json
import sys


def medians(path):
    data = json.load(open(path))
    out = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name") == "median":
            out[b["run_name"]] = b["real_time"]  # ns
    return out


# (workload, mirelo benchmark, other benchmark, what the other is, target ratio other/mirelo)
ROWS = [
    ("cp1257 -> UTF-16, Latvian", "BM_MultiByteToWideChar/0", "BM_IconvToUtf16/0", "iconv", 3.0),
    ("cp1257 -> UTF-16, Latvian", "BM_MultiByteToWideChar/0", "BM_IcuToUtf16/0", "ICU", 1.0),
    ("cp1257 -> UTF-16, mostly ASCII", "BM_MultiByteToWideChar/1", "BM_IconvToUtf16/1", "iconv", 3.0),
    ("cp1257 -> UTF-16, mostly ASCII", "BM_MultiByteToWideChar/1", "BM_IcuToUtf16/1", "ICU", 1.0),
    ("cp1257 -> UTF-16, mostly ASCII", "BM_MultiByteToWideChar/1", "BM_WideningCopy/1", "widening copy", 1 / 1.5),
    ("UTF-16 -> cp1257, Latvian", "BM_WideCharToMultiByte/0", "BM_IconvFromUtf16/0", "iconv", 3.0),
    ("UTF-16 -> cp1257, Latvian", "BM_WideCharToMultiByte/0", "BM_IcuFromUtf16/0", "ICU", 1.0),
    ("UTF-16 -> cp1257, Latvian", "BM_WideCharToMultiByte/0", "BM_MultiByteToWideChar/0", "the other direction", 1 / 3),
    ("UTF-16 -> cp1257, mostly ASCII", "BM_WideCharToMultiByte/1", "BM_IconvFromUtf16/1", "iconv", 3.0),
    ("UTF-16 -> cp1257, mostly ASCII", "BM_WideCharToMultiByte/1", "BM_IcuFromUtf16/1", "ICU", 1.0),
    ("UTF-16 -> cp1257, mostly ASCII", "BM_WideCharToMultiByte/1", "BM_MultiByteToWideChar/1", "the other direction", 1 / 3),
    ("CompareStringA, 4 KiB equal prefix", "BM_CompareStringLongPrefix/0", "BM_StrcmpLongPrefix", "strcmp", 0.5),
    ("CompareStringA, 4 KiB equal prefix, nocase", "BM_CompareStringLongPrefix/1", "BM_StrcmpLongPrefix", "strcmp", 0.5),
    ("CompareStringA, 4 KiB equal prefix, string sort", "BM_CompareStringLongPrefix/4096", "BM_MemcmpLongPrefix", "memcmp", 0.5),
    ("sort 2000 Latvian names", "BM_SortNamesCompareString", "BM_SortNamesIcuCollator", "ICU collator (lv)", None),
] + [
    # The byte maps: at least 4 times the plain loop on 4 and 64 KiB. On 8
    # bytes they are shown only: the loop here is built with this file's
    # -O3 -march=native, the exports as the core is, so the row does not
    # say whether a short call got slower (an older build beside this one
    # does).
    ("%s, %s" % (fn, size_name), "BM_ByteMap/%d/%d" % (k, size), "BM_ByteMap/8/%d" % size, "plain table loop",
     None if size == 8 else 4.0)
    for k, fn in enumerate(["CharUpperBuffA", "CharLowerBuffA", "CharToOemBuffA", "OemToCharBuffA",
                            "CharUpperA", "CharLowerA", "CharToOemA", "OemToCharA"])
    for size, size_name in ((8, "8 bytes"), (4096, "4 KiB"), (65536, "64 KiB"))
]


def main():
    m = medians(sys.argv[1])
    print("| workload | beside | other ns | mirelo ns | ratio | target |")
    print("|---|---|---:|---:|---:|---|")
    missed = 0
    for name, mine, other, what, target in ROWS:
        if mine not in m or other not in m:
            print("| %s | %s | - | - | - | not measured |" % (name, what))
            continue
        r = m[other] / m[mine]
        if target is None:
            verdict = "-"
        else:
            ok = r >= target
            missed += not ok
            verdict = "%s %.2f" % ("ok" if ok else "MISSED", target)
        print("| %s | %s | %.1f | %.1f | %.2f | %s |" % (name, what, m[other], m[mine], r, verdict))
    for single in ("BM_GetLocaleInfoA", "BM_MultiByteToWideCharShort", "BM_WideCharToMultiByteShort"):
        if single in m:
            print("| %s | per call | | %.1f | | - |" % (single[3:], m[single]))
    print("\n%d native ratios below target" % missed)


if __name__ == "__main__":
    main()
