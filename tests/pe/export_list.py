#!/usr/bin/env python3
"""The export list, include/mirelo/export_list.h, as the tests read it, and
a check that the files written beside it agree with it: the export tables
module/mirelo.def, bridge/bridge.def and bridge/mirelo_ordinals.def (names,
ordinals, argument bytes), the reach DLL's one export in reach/reach.def
against the ordinal that a reached host's import table names, the declarations of include/mirelo/exports.h
and include/mirelo.h, the table of doc/compatibility.md, and the name
lists of doc/mirelo.1 and of `mirelo bind --help`.

usage: export_list.py SOURCE_DIR [PATH_TO_MIRELO]
"""
import collections
import os
import re
import subprocess
import sys

Row = collections.namedtuple("Row", "name ordinal bytes family system bridge")

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def rows(root=ROOT):
    """The rows of the list, in its order."""
    text = open(os.path.join(root, "include", "mirelo", "export_list.h"), encoding="utf-8").read()
    found = []
    for m in re.finditer(r"^\s*X\((\w+), (\d+), (\d+), (k\w+), (kSystem|kOwn), (\d+)\)", text, re.M):
        name, ordinal, size, family, system, bridge = m.groups()
        found.append(Row(name, int(ordinal), int(size), family, system == "kSystem", int(bridge)))
    if not found:
        raise SystemExit("no rows in export_list.h")
    return found


def exports(root=ROOT):
    """{ordinal: name} of mirelo.dll."""
    return {r.ordinal: r.name for r in rows(root) if r.ordinal}


def served(root=ROOT):
    """The names that bind takes and sends to mirelo.dll (or through the bridge)."""
    return [r.name for r in rows(root) if r.ordinal and r.system]


def bridged(root=ROOT):
    """The names that bind routes through mirelo-bridge.dll unless --direct."""
    return [r.name for r in rows(root) if r.bridge]


def bridge_only(root=ROOT):
    return [r.name for r in rows(root) if not r.ordinal]


def def_entries(path):
    """(public name, internal name, argument bytes, ordinal, NONAME) of each
    line under EXPORTS in a .def file."""
    entries, exports_seen = [], False
    for line in open(path, encoding="utf-8"):
        line = line.split(";", 1)[0].strip()
        if line == "EXPORTS":
            exports_seen = True
        elif exports_seen and line:
            m = re.match(r"^(\w+)(?: = (\w+))?@(\d+)\s+@(\d+)( NONAME)?$", line)
            if not m:
                raise SystemExit("%s: cannot read %r" % (path, line))
            public, internal, size, ordinal, noname = m.groups()
            entries.append((public, internal, int(size), int(ordinal), bool(noname)))
    return entries


def names_in(text):
    """The list of names a sentence gives: "A, B and C" or "A, B, C"."""
    return re.findall(r"[A-Z]\w+", re.sub(r"\s+", " ", text))


def check_defs(root, problems):
    table = rows(root)
    want = sorted((r.name, None, r.bytes, r.ordinal, False) for r in table if r.ordinal)
    got = sorted(def_entries(os.path.join(root, "module", "mirelo.def")))
    if got != want:
        problems.append("module/mirelo.def: %s, the list: %s" % (sorted(set(got) - set(want)),
                                                                  sorted(set(want) - set(got))))
    want = sorted((r.name, "Bridge" + r.name, r.bytes, r.bridge, False) for r in table if r.bridge)
    got = sorted(def_entries(os.path.join(root, "bridge", "bridge.def")))
    if got != want:
        problems.append("bridge/bridge.def: %s, the list: %s" % (sorted(set(got) - set(want)),
                                                                  sorted(set(want) - set(got))))
    # The bridge imports from mirelo.dll exactly the routed exports, by ordinal.
    want = sorted(("Mirelo" + r.name, None, r.bytes, r.ordinal, True) for r in table if r.bridge and r.ordinal)
    got = sorted(def_entries(os.path.join(root, "bridge", "mirelo_ordinals.def")))
    if got != want:
        problems.append("bridge/mirelo_ordinals.def: %s, the list: %s" % (sorted(set(got) - set(want)),
                                                                           sorted(set(want) - set(got))))


def check_reach_def(root, problems):
    """reach/reach.def exports, by ordinal alone, the one function whose
    ordinal process/reach_plan.h gives the import tables that run writes."""
    text = open(os.path.join(root, "process", "reach_plan.h"), encoding="utf-8").read()
    m = re.search(r"kReachOrdinal = (\d+);", text)
    got = def_entries(os.path.join(root, "reach", "reach.def"))
    if not m or [(e[3], e[4]) for e in got] != [(int(m.group(1)), True)]:
        problems.append("reach/reach.def: %s, process/reach_plan.h: kReachOrdinal %s" %
                        (got, m.group(1) if m else "missing"))


def check_declarations(root, problems):
    """Each export declared by the core's header and the SDK's."""
    for header, call in (("include/mirelo/exports.h", "MIRELO_API"), ("include/mirelo.h", "MIRELO_CALL")):
        text = open(os.path.join(root, header), encoding="utf-8").read()
        declared = set(re.findall(call + r" (\w+)\(", text))
        if declared != set(exports(root).values()):
            problems.append("%s declares %s" % (header, sorted(declared ^ set(exports(root).values()))))


def check_compatibility(root, problems):
    text = open(os.path.join(root, "doc", "compatibility.md"), encoding="utf-8").read()
    got = [(int(o), n, int(b)) for o, n, b in re.findall(r"^\| (\d+) \| `(\w+)` \| (\d+) \|$", text, re.M)]
    want = sorted((r.ordinal, r.name, r.bytes) for r in rows(root) if r.ordinal)
    if got != want:
        problems.append("doc/compatibility.md's export table differs from the list")


def check_manual(root, problems):
    text = open(os.path.join(root, "doc", "mirelo.1"), encoding="utf-8").read()
    page = re.sub(r"^\.\w+ ?", "", text, flags=re.M).replace("\\-", "-")
    m = re.search(r"The seventeen names, which.*?hint\): (.*?);\s+and the bridge's (.*?)\.\s+"
                  r"(\w+), the eighteenth export", page, re.S)
    if not m:
        problems.append("doc/mirelo.1: no list of the names that --only and --except take")
    else:
        if names_in(m.group(1)) != served(root):
            problems.append("doc/mirelo.1: the served names are %s" % names_in(m.group(1)))
        if names_in(m.group(2)) != bridge_only(root):
            problems.append("doc/mirelo.1: the bridge's names are %s" % names_in(m.group(2)))
        if [m.group(3)] != [r.name for r in rows(root) if not r.system]:
            problems.append("doc/mirelo.1: %s is not mirelo.dll's own export" % m.group(3))
    m = re.search(r"The bridge takes (.*?), and hands each call", page, re.S)
    routed = [r.name for r in rows(root) if r.bridge and r.ordinal]
    if not m or names_in(m.group(1)) != routed:
        problems.append("doc/mirelo.1: the bridge does not take %s" % routed)
    m = re.search(r"It also answers (.*?) as GetLocaleInfoA does", page, re.S)
    if not m or sorted(n for n in names_in(m.group(1)) if n.startswith("Get")) != sorted(bridge_only(root)):
        problems.append("doc/mirelo.1: the bridge's own names are not %s" % bridge_only(root))


def check_help(mirelo, root, problems):
    text = subprocess.run([mirelo, "bind", "--help"], capture_output=True, text=True, check=True).stdout
    m = re.search(r"The\nseventeen: (.*?)\n\((\w+), mirelo.dll's eighteenth export", text, re.S)
    if not m or names_in(m.group(1)) != served(root):
        problems.append("bind --help does not list %s" % served(root))
    m = re.search(r"it also answers (.*?)\. --direct", text, re.S)
    if not m or sorted(n for n in names_in(m.group(1)) if n.startswith("Get")) != sorted(bridge_only(root)):
        problems.append("bind --help does not name the bridge's own %s" % bridge_only(root))


def main():
    root = sys.argv[1]
    problems = []
    table = rows(root)
    # The words that the help and the manual count the names with.
    if len(served(root)) != 17 or len(exports(root)) != 18:
        problems.append("the help and the manual say seventeen served names of eighteen exports")
    check_defs(root, problems)
    check_reach_def(root, problems)
    check_declarations(root, problems)
    check_compatibility(root, problems)
    check_manual(root, problems)
    if len(sys.argv) > 2:
        check_help(sys.argv[2], root, problems)
    for p in problems:
        print(p)
    print("%d rows checked, %d problems" % (len(table), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
