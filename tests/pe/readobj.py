"""The imports of a PE file as llvm-readobj lists them, slot by slot, and a
check that `mirelo imports --json` agrees with it; the structure of a bound
file, where llvm-readobj finds it, beside its original."""
import os
import re
import shutil
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import export_list  # noqa: E402
from peview import PeView  # noqa: E402

# The names mirelo.dll answers, and those that bind routes through
# mirelo-bridge.dll unless --direct (with the bridge's own), from the export
# list that the export tables are checked against, not from the tool.
SERVED = set(export_list.served())
BRIDGED = set(export_list.bridged())
BRIDGE_ONLY = BRIDGED - SERVED

READOBJ = shutil.which("llvm-readobj") or shutil.which("llvm-readobj-14") or "llvm-readobj"


def readobj_slots(path):
    """{slot_rva: (dll, name or None, ordinal or None)} from llvm-readobj."""
    return readobj(path)[0]


def readobj(path):
    """What llvm-readobj reads of a file: the slots as readobj_slots gives
    them, the bound-import directory (RVA, size) and the import directory's
    RVA."""
    out = subprocess.run([READOBJ, "--file-headers", "--sections", "--coff-imports", path], capture_output=True,
                         text=True, errors="replace", check=True).stdout
    slots, dll, iat, k = {}, None, None, 0
    fields = {}
    for line in out.splitlines():
        line = line.strip()
        key, _, value = line.partition(": ")
        if key in ("BoundImportRVA", "BoundImportSize", "ImportTableRVA"):
            fields[key] = int(value, 16)
        elif line.startswith("Import {"):
            dll, iat, k = None, None, 0
        elif line.startswith("Name:") and dll is None:
            dll = line[len("Name:"):].strip()
        elif line.startswith("ImportAddressTableRVA:"):
            iat = int(line.split(":")[1], 16)
        elif line.startswith("Symbol:"):
            m = re.match(r"Symbol: (.*) \((\d+)\)$", line)
            name = m.group(1).strip() if m else None
            if name:
                slots[iat + 4 * k] = (dll, name, None)
            else:
                slots[iat + 4 * k] = (dll, None, int(m.group(2)) if m else None)
            k += 1
    return slots, (fields.get("BoundImportRVA"), fields.get("BoundImportSize")), fields.get("ImportTableRVA")


def descriptor_stamps(path):
    """(TimeDateStamp, ForwarderChain) of each import descriptor: the
    descriptors read by the tests' reader at the RVA where llvm-readobj
    places the import directory, up to the zero descriptor."""
    rva = readobj(path)[2]
    with open(path, "rb") as f:
        pe = PeView(f.read())
    return [struct.unpack_from("<II", pe.data, at + 4) for at in pe.descriptors(rva)]


def bound_structure_problems(original, bound):
    """What is wrong in the structure of `bound`, a result of binding
    `original`: the bound-import directory must be empty, every
    descriptor's time stamp and forwarder chain zero, and every slot at
    its original RVA with its original name or ordinal, moved to
    mirelo.dll only for the names it serves and to mirelo-bridge.dll only
    for the names it routes (either named by a path under a folder). A
    new slot may only import mirelo.dll's ordinal 3. An empty list when it
    holds."""
    before = readobj_slots(original)
    after, bound_dir, _ = readobj(bound)
    problems = []
    if bound_dir not in ((0, 0), (None, None)):  # none at all, in a file of fewer than 12 directories
        problems.append("bound-import directory %r, not empty" % (bound_dir,))
    stamps = descriptor_stamps(bound)
    if not stamps:
        problems.append("no import descriptors")
    problems += ["descriptor %d: time stamp %#x, forwarder chain %#x" % (i, t, f)
                 for i, (t, f) in enumerate(stamps) if (t, f) != (0, 0)]
    for slot in sorted(set(before) | set(after)):
        was, now = before.get(slot), after.get(slot)
        dll = None if now is None else now[0].replace("/", "\\").split("\\")[-1]
        if was is None and dll == "mirelo.dll" and now[1:] == (None, 3):
            continue  # mirelo.dll loaded first, for the bridge that imports it (--dll-dir)
        moved_well = (now is not None and ((dll == "mirelo.dll" and now[1] in SERVED)
                                           or (dll == "mirelo-bridge.dll" and now[1] in BRIDGED)))
        if was is None or now is None or was[1:] != now[1:] or (now[0] != was[0] and not moved_well):
            problems.append("slot %#x: %r before binding, %r after" % (slot, was, now))
    return problems


def check_against_readobj(report, path):
    """Problems found between a `mirelo imports --json` report and
    llvm-readobj on the same file; an empty list when they agree."""
    slots = readobj_slots(path)
    problems = []
    ours = report["served"] + report["by_ordinal"] + report["unserved"]
    for u in ours:
        want = slots.get(u["slot_rva"])
        got = (u["dll"], u.get("name"), u.get("ordinal"))
        if want is None or want[0] != got[0] or want[1] != got[1] or (got[2] is not None and want[2] != got[2]):
            problems.append("slot %#x: mirelo says %r, llvm-readobj %r" % (u["slot_rva"], got, want))
    listed = {u["slot_rva"] for u in report["served"]}
    for slot, (dll, name, _) in slots.items():
        if (name in SERVED or name in BRIDGE_ONLY) and slot not in listed:
            problems.append("slot %#x: %s!%s missing from mirelo's list" % (slot, dll, name))
    return problems
