"""The imports of a PE file as llvm-readobj lists them, slot by slot, and a
check that `mirelo imports --json` agrees with it."""
import re
import shutil
import subprocess

# The seventeen names mirelo.dll answers, written out here rather than
# taken from the tool under test.
SERVED = {"MultiByteToWideChar", "WideCharToMultiByte", "OemToCharBuffA", "OemToCharA", "IsCharUpperA",
          "IsCharLowerA", "IsCharAlphaA", "GetUserDefaultLangID", "GetSystemDefaultLangID", "GetLocaleInfoA",
          "CompareStringA", "CharUpperBuffA", "CharUpperA", "CharToOemBuffA", "CharToOemA", "CharLowerBuffA",
          "CharLowerA"}

READOBJ = shutil.which("llvm-readobj") or shutil.which("llvm-readobj-14") or "llvm-readobj"


def readobj_slots(path):
    """{slot_rva: (dll, name or None, ordinal or None)} from llvm-readobj."""
    out = subprocess.run([READOBJ, "--coff-imports", path], capture_output=True, text=True,
                         errors="replace", check=True).stdout
    slots, dll, iat, k = {}, None, None, 0
    for line in out.splitlines():
        line = line.strip()
        if line.startswith("Import {"):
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
    return slots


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
        if name in SERVED and slot not in listed:
            problems.append("slot %#x: %s!%s missing from mirelo's list" % (slot, dll, name))
    return problems
