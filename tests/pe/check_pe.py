#!/usr/bin/env python3
"""Reads the built mirelo.dll as a PE file and checks what the loader and a
host rely on: a 32-bit DLL named "mirelo.dll" in its export directory,
exactly the eighteen exports at ordinals 1-18 with plain names and no data
or forwarded exports, an empty import table, dynamic base and NX
compatibility with base relocations, no section both writable and executable, and the icon group
MAINICON.

usage: check_pe.py mirelo.dll
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import export_list  # noqa: E402
from peview import PeView  # noqa: E402

EXPECTED_EXPORTS = export_list.exports()

IMAGE_FILE_MACHINE_I386 = 0x14C
IMAGE_FILE_DLL = 0x2000
PE32_MAGIC = 0x10B
DYNAMIC_BASE = 0x40
NX_COMPAT = 0x100
SCN_EXECUTE = 0x20000000
SCN_WRITE = 0x80000000
RT_ICON = 3
RT_GROUP_ICON = 14


def check(path):
    errors = []
    with open(path, "rb") as f:
        pe = PeView(f.read())

    if pe.machine != IMAGE_FILE_MACHINE_I386 or pe.magic != PE32_MAGIC:
        errors.append("not a 32-bit x86 image")
    if not pe.characteristics & IMAGE_FILE_DLL:
        errors.append("not flagged as a DLL")
    for flag, name in ((DYNAMIC_BASE, "DYNAMIC_BASE"), (NX_COMPAT, "NX_COMPAT")):
        if not pe.dll_characteristics & flag:
            errors.append("DllCharacteristics lacks " + name)
    reloc_rva, reloc_size = pe.dirs[5]
    if pe.characteristics & 0x0001 or reloc_rva == 0 or reloc_size == 0:
        errors.append("no base relocations: the loader could not move the image")
    for s in pe.sections:
        if s.flags & SCN_EXECUTE and s.flags & SCN_WRITE:
            errors.append("section %s is both writable and executable" % s.name)

    # Exports.
    exp_rva, exp_size = pe.dirs[0]
    if exp_rva == 0:
        errors.append("no export directory")
    else:
        dll_name = pe.cstr(pe.u32(exp_rva + 12)).decode("ascii")
        base = pe.u32(exp_rva + 16)
        nfuncs = pe.u32(exp_rva + 20)
        nnames = pe.u32(exp_rva + 24)
        funcs, names, ordinals = pe.u32(exp_rva + 28), pe.u32(exp_rva + 32), pe.u32(exp_rva + 36)
        if dll_name != "mirelo.dll":
            errors.append("export directory names %r" % dll_name)
        if base != 1:
            errors.append("ordinal base %d" % base)
        if nfuncs != 18 or nnames != 18:
            errors.append("%d exports, %d names" % (nfuncs, nnames))
        found = {}
        for i in range(nnames):
            name = pe.cstr(pe.u32(names + 4 * i)).decode("ascii")
            found[base + pe.u16(ordinals + 2 * i)] = name
        if found != EXPECTED_EXPORTS:
            for o in sorted(set(found) | set(EXPECTED_EXPORTS)):
                if found.get(o) != EXPECTED_EXPORTS.get(o):
                    errors.append("ordinal %d: %r, expected %r" % (o, found.get(o), EXPECTED_EXPORTS.get(o)))
        for i in range(nfuncs):
            rva = pe.u32(funcs + 4 * i)
            if exp_rva <= rva < exp_rva + exp_size:
                errors.append("ordinal %d is forwarded" % (base + i))
                continue
            s = pe.section_of(rva)
            if rva == 0 or s is None or not s.flags & SCN_EXECUTE:
                errors.append("ordinal %d is no function (data export or gap)" % (base + i))

    # Imports: none at all.
    imp_rva, imp_size = pe.dirs[1]
    if imp_rva != 0 and imp_size != 0:
        dlls = [pe.cstr(pe.at32(d + 12)).decode("ascii") for d in pe.descriptors()]
        if dlls:
            errors.append("imports from " + ", ".join(dlls))

    # Resources: the icon group MAINICON and its icon.
    res_rva, _ = pe.dirs[2]
    groups = []
    types = set()
    if res_rva:
        def entries(dir_rva):
            n_named, n_id = pe.u16(dir_rva + 12), pe.u16(dir_rva + 14)
            for i in range(n_named + n_id):
                name, target = pe.u32(dir_rva + 16 + 8 * i), pe.u32(dir_rva + 20 + 8 * i)
                if name & 0x80000000:
                    s = res_rva + (name & 0x7FFFFFFF)
                    length = pe.u16(s)
                    key = pe.data[pe.off(s + 2):pe.off(s + 2) + 2 * length].decode("utf-16-le")
                else:
                    key = name
                yield key, target
        for key, target in entries(res_rva):
            types.add(key)
            if key == RT_GROUP_ICON and target & 0x80000000:
                groups = [k for k, _ in entries(res_rva + (target & 0x7FFFFFFF))]
    if groups != ["MAINICON"]:
        errors.append("icon groups %r, expected ['MAINICON']" % groups)
    if RT_ICON not in types:
        errors.append("no icon image resource")

    return errors


def main():
    errors = check(sys.argv[1])
    for e in errors:
        print("FAIL:", e)
    print("PE layout of %s: %s" % (sys.argv[1], "all checks hold" if not errors else "%d problems" % len(errors)))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
