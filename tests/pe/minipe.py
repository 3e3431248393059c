#!/usr/bin/env python3
"""A small PE32 image written field by field from the format, for the bad
input table and the fuzz seeds: .text (one ret) and .idata, which imports
CompareStringA, GetACP and GetUserDefaultLangID from KERNEL32.dll and
CharUpperA and ordinal 5 from USER32.dll. It is never run; it only has to
be a faithful file.

usage: minipe.py OUT [TEXT_SIZE]   (the default image, or one with a larger .text)
"""
import struct
import sys

FILE_ALIGN = 0x200
SECTION_ALIGN = 0x1000
NT = 0x40
OPT = NT + 24
SECTION_TABLE = OPT + 224
IDATA_RVA = 0x2000


class Layout:
    """Where the fields stand, for tests that break them."""
    e_lfanew = 0x3C
    number_of_sections = NT + 6
    size_of_optional_header = NT + 20
    machine = NT + 4
    magic = OPT
    section_alignment = OPT + 32
    file_alignment = OPT + 36
    size_of_image = OPT + 56
    size_of_headers = OPT + 60
    checksum = OPT + 64
    number_of_rva_and_sizes = OPT + 92

    @staticmethod
    def directory(i):
        return OPT + 96 + 8 * i

    @staticmethod
    def section(i):
        return SECTION_TABLE + 40 * i


def align(v, a):
    return (v + a - 1) // a * a


def idata(lookup=True, rva=IDATA_RVA):
    """The import section at `rva`: descriptors, lookup tables, IATs,
    names."""
    dlls = [(b"KERNEL32.dll", [b"CompareStringA", b"GetACP", b"GetUserDefaultLangID"]),
            (b"USER32.dll", [b"CharUpperA", 5])]
    body = bytearray(0x200)
    desc_at, ilt_at, iat_at, names_at = 0, 0x40, 0x80, 0xC0
    hint = 0
    for i, (dll, entries) in enumerate(dlls):
        entry_rvas = []
        for e in entries:
            if isinstance(e, int):
                entry_rvas.append(0x80000000 | e)
                continue
            entry_rvas.append(rva + names_at)
            struct.pack_into("<H", body, names_at, hint)
            hint += 1
            body[names_at + 2:names_at + 2 + len(e)] = e
            names_at = align(names_at + 2 + len(e) + 1, 2)
        name_rva = rva + names_at
        body[names_at:names_at + len(dll)] = dll
        names_at = align(names_at + len(dll) + 1, 2)
        struct.pack_into("<IIIII", body, desc_at + 20 * i, rva + ilt_at if lookup else 0, 0, 0, name_rva,
                         rva + iat_at)
        for k, v in enumerate(entry_rvas):
            struct.pack_into("<I", body, ilt_at + 4 * k, v)
            struct.pack_into("<I", body, iat_at + 4 * k, v)
        ilt_at += 4 * (len(entry_rvas) + 1)
        iat_at += 4 * (len(entry_rvas) + 1)
    return body


def empty_section_at(data, empty, other):
    """data with section `empty` mapping nothing (VirtualSize 0) at the
    RVA of section `other`."""
    b = bytearray(data)
    va = struct.unpack_from("<I", b, Layout.section(other) + 12)[0]
    struct.pack_into("<II", b, Layout.section(empty) + 8, 0, va)
    return bytes(b)


def shared_name(slots, name, lookup=False):
    """An idata_body for build(): one descriptor of KERNEL32.dll with `slots`
    IAT slots, every slot naming one entry: `name` (bytes), or that many
    N's when it is a number. With `lookup` the slots have a lookup table of
    their own (twice the bytes), else none."""
    name = b"N" * name if isinstance(name, int) else name
    def body(rva):
        name_at, entry_at = 0x40, 0x60
        ilt_at = align(entry_at + 2 + len(name) + 1, 16)
        iat_at = ilt_at + (4 * (slots + 1) if lookup else 0)
        b = bytearray(iat_at + 4 * (slots + 1))
        struct.pack_into("<IIIII", b, 0, rva + ilt_at if lookup else 0, 0, 0, rva + name_at, rva + iat_at)
        b[name_at:name_at + 12] = b"KERNEL32.dll"
        b[entry_at + 2:entry_at + 2 + len(name)] = name
        for at in {ilt_at, iat_at}:
            struct.pack_into("<%dI" % slots, b, at, *([rva + entry_at] * slots))
        return b
    return body


def build(extra_sections=0, size_of_headers=0x200, first_raw=None, lookup=True, overlay=b"", checksum=False,
          dll=False, text_size=0x200, low_alignment=False, idata_body=None, text_memory=None):
    """The image's bytes. extra_sections adds empty sections (headers
    only); first_raw moves the first section's data in the file; text_size
    (a multiple of 0x1000 when larger than 0x200) grows .text, which moves
    .idata up. low_alignment aligns sections to 0x200 in memory as in the
    file, each at the file offset of its RVA. idata_body(rva) gives other
    import data for .idata. text_memory gives .text (where the entry point
    is) more memory than data, as a packer's stub section has."""
    first_raw = first_raw if first_raw is not None else size_of_headers
    section_align = FILE_ALIGN if low_alignment else SECTION_ALIGN
    text_rva = first_raw if low_alignment else align(size_of_headers, 0x1000)
    text_memory = text_memory or text_size
    idata_rva = text_rva + (text_size if low_alignment else max(0x1000, align(text_memory, 0x1000)))
    body = idata_body(idata_rva) if idata_body else idata(lookup, idata_rva)
    sections = [(b".text", text_rva, b"\xc3" + bytes(text_size - 1), 0x60000020),
                (b".idata", idata_rva, bytes(body), 0xC0000040)]
    raw = first_raw
    table = []
    for name, va, data, flags in sections:
        table.append((name, text_memory if name == b".text" else len(data), va, len(data), raw, flags))
        raw += len(data)
    for i in range(extra_sections):
        table.append((b".e%d" % i, 0x10, align(idata_rva + len(body), section_align) + section_align * i, 0, 0,
                      0x40000040))
    size_of_image = align(max(t[2] + t[1] for t in table), section_align)

    f = bytearray(first_raw)
    f[0:2] = b"MZ"
    struct.pack_into("<I", f, 0x3C, NT)
    f[NT:NT + 4] = b"PE\0\0"
    struct.pack_into("<HHIIIHH", f, NT + 4, 0x14C, len(table), 0, 0, 0, 224, 0x2102 if dll else 0x0102)
    struct.pack_into("<HBBIIIIIIIIIHHHHHHIIIIHHIIIIII", f, OPT,
                     0x10B, 14, 0, text_size, 0x200, 0, text_rva, text_rva, idata_rva, 0x400000, section_align,
                     FILE_ALIGN, 4, 0, 0, 0, 4, 0, 0, size_of_image, size_of_headers, 0, 3, 0,
                     0x100000, 0x1000, 0x100000, 0x1000, 0, 16)
    struct.pack_into("<II", f, Layout.directory(1), idata_rva, 40)
    struct.pack_into("<II", f, Layout.directory(12), idata_rva + 0x80, 0x24)
    for i, (name, vsize, va, rsize, rptr, flags) in enumerate(table):
        struct.pack_into("<8sIIIIIIHHI", f, Layout.section(i), name, vsize, va, rsize, rptr, 0, 0, 0, 0, flags)
    for _, _, data, _ in sections:
        f += data
    f += overlay
    if checksum:
        struct.pack_into("<I", f, Layout.checksum, pe_checksum(bytes(f)))
    return bytes(f)


def pe_checksum(data):
    """The image checksum of a PE file: 16-bit sums with end-around carry,
    the CheckSum field taken as zero, plus the file's length."""
    at = struct.unpack_from("<I", data, 0x3C)[0] + 24 + 64
    padded = data[:at] + b"\0\0\0\0" + data[at + 4:]
    if len(padded) % 2:
        padded += b"\0"
    s = 0
    for (w,) in struct.iter_unpack("<H", padded):
        s += w
        s = (s & 0xFFFF) + (s >> 16)
    return ((s & 0xFFFF) + (s >> 16)) + len(data)


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as out:
        out.write(build(text_size=int(sys.argv[2], 0)) if len(sys.argv) > 2 else build())
