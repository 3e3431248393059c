#!/usr/bin/env python3
"""Hosts that `mirelo imports`, `bind` and `unbind` must refuse, as one
table: each row breaks one field of a small, valid image (minipe.py) and
names the words the one-line error must hold. Every command exits 1, writes
no file, and leaves an input named by -o as it was. Then the hosts that
imports lists and bind refuses, the records that unbind refuses, and the
layouts that bind handles at its edges: no room for a section header, room
made, an image without lookup tables, bound or not, a checksum, a DLL.

usage: bad_input.py PATH_TO_MIRELO
"""
import json
import os
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import minipe  # noqa: E402
from minipe import Layout  # noqa: E402
from peview import PeView  # noqa: E402
from readobj import bound_structure_problems  # noqa: E402

MIRELO = None
GOOD = minipe.build()
IDATA_RAW = 0x400  # where .idata's bytes start in the default image


def put(data, offset, fmt, *values):
    b = bytearray(data)
    struct.pack_into(fmt, b, offset, *values)
    return bytes(b)


# .idata given 0x1000 bytes of memory over its 0x200 of file data: the rest
# are zeros that the loader fills in.
ZERO_FILLED = put(GOOD, Layout.section(1) + 8, "<I", 0x1000)


def fill(data, offset, pattern, end):
    b = bytearray(data)
    for i in range(offset, end, len(pattern)):
        b[i:i + len(pattern)] = pattern
    return bytes(b)


def bound_with_lookup():
    """The default image as a bound host ships: both descriptors stamped,
    and a bound-import directory in the headers, in the slot after the
    section table."""
    data = GOOD
    for i in range(2):
        data = put(data, IDATA_RAW + 20 * i + 4, "<II", 0xFFFFFFFF, 0xFFFFFFFF)
    at = Layout.section(2)
    data = put(data, at, "<IHH", 0x12345678, 8, 0)  # one entry, then the zero entry
    return put(data, Layout.directory(11), "<II", at, 16)


def named(data, old, new):
    """data with the bytes `old` (found once) replaced by `new`."""
    assert data.count(old) == 1 and len(old) == len(new)
    return data.replace(old, new)


def bound_without_lookup():
    data = minipe.build(lookup=False)
    return put(data, IDATA_RAW + 4, "<I", 0xFFFFFFFF)  # the first descriptor stamped as bound


def many_slots(descriptors=10, slots=40):
    """An idata_body for minipe.build(): descriptors that all read one list
    of `slots` ordinals, 400 slots in all, more than a file of 0x600 bytes
    can hold (each slot takes 4 bytes of its own)."""
    def body(rva):
        list_at = minipe.align(20 * (descriptors + 1), 16)
        name_at = list_at + 4 * (slots + 1)
        b = bytearray(0x200)
        for i in range(descriptors):
            struct.pack_into("<IIIII", b, 20 * i, 0, 0, 0, rva + name_at, rva + list_at)
        struct.pack_into("<%dI" % slots, b, list_at, *([0x80000001] * slots))
        b[name_at:name_at + 6] = b"A.dll\0"
        return b
    return body


def text_at(va, data=GOOD):
    """data with .text at RVA `va`."""
    return put(data, Layout.section(0) + 12, "<I", va)


def user32_name_at(rva, offset=None, data=GOOD):
    """data with USER32's DLL name "X.dll" read at `rva`, written at file
    offset `offset` when given."""
    if offset is not None:
        data = put(data, offset, "6s", b"X.dll\0")
    return put(data, IDATA_RAW + 20 + 12, "<I", rva)


def moved_descriptors(to):
    """GOOD with its two descriptors and their zero end copied to `to` in
    .idata (an offset in the section), where the import directory points."""
    data = GOOD[:IDATA_RAW + to] + GOOD[IDATA_RAW:IDATA_RAW + 40] + bytes(20) + GOOD[IDATA_RAW + to + 60:]
    return put(data, Layout.directory(1), "<II", 0x2000 + to, 60)


def ordinals_at_the_end():
    """KERNEL32's lookup table moved to the last 16 bytes of .idata: three
    ordinals, and the zero that ends it as the section's last 4 bytes."""
    data = put(GOOD, IDATA_RAW + 0x1F0, "<4I", 0x80000001, 0x80000002, 0x80000003, 0)
    return put(data, IDATA_RAW, "<I", 0x21F0)


def with_headers(size):
    return put(GOOD, Layout.size_of_headers, "<I", size)


def named_imports(names, dlls=None):
    """An idata_body for minipe.build(): KERNEL32.dll, without a lookup
    table, importing `names`; or each (DLL, names) of `dlls`."""
    dlls = dlls or [(b"KERNEL32.dll", names)]

    def body(rva):
        descriptors = 20 * (len(dlls) + 1)
        b = bytearray(descriptors)
        for d, (dll, imported) in enumerate(dlls):
            iat_at = len(b)
            entry_at = iat_at + 4 * (len(imported) + 1)
            name_at = entry_at + 32 * len(imported)
            b += bytes(name_at + 32 - len(b))
            struct.pack_into("<IIIII", b, 20 * d, 0, 0, 0, rva + name_at, rva + iat_at)
            b[name_at:name_at + len(dll)] = dll
            for i, n in enumerate(imported):
                struct.pack_into("<I", b, iat_at + 4 * i, rva + entry_at + 32 * i)
                b[entry_at + 32 * i + 2:entry_at + 32 * i + 2 + len(n)] = n
        return b
    return body


# (what is wrong, the file, words the error must contain)
BAD = [
    ("empty file", b"", "not a PE file"),
    ("text, not a PE", b"just some text that is long enough to pass sixty-four bytes of header......", "no MZ header"),
    ("truncated in the optional header", GOOD[:0x100], "optional header at file offset 0x58 runs past the end"),
    ("truncated in the sections", GOOD[:0x500], "section 1 (.idata) raw data 0x400+0x200 runs past the end"),
    ("PE32+", put(GOOD, Layout.magic, "<H", 0x20B), "64-bit host"),
    ("not i386", put(GOOD, Layout.machine, "<H", 0x8664), "is not i386"),
    ("e_lfanew past the end", put(GOOD, Layout.e_lfanew, "<I", 0x10000), "e_lfanew 0x10000 points past the end"),
    ("no PE signature", put(GOOD, 0x40, "<I", 0x12345678), "no PE signature at e_lfanew 0x40"),
    ("optional header too small", put(GOOD, Layout.size_of_optional_header, "<H", 16), "SizeOfOptionalHeader"),
    ("section table past the end", put(GOOD, Layout.number_of_sections, "<H", 60), "section table at 0x138 (60 sections) runs past"),
    ("huge section count", put(GOOD, Layout.number_of_sections, "<H", 0xFFFF), "65535 exceeds the loader's limit"),
    ("no sections", put(GOOD, Layout.number_of_sections, "<H", 0), "NumberOfSections is 0"),
    ("overlapping sections", put(GOOD, Layout.section(1) + 12, "<I", 0x1100), "sections .text and .idata overlap"),
    ("import directory in no section", put(GOOD, Layout.directory(1), "<I", 0x9000),
     "import directory at RVA 0x9000 lies in no section"),
    ("descriptor list without end",
     put(fill(GOOD, IDATA_RAW + 0x1C0, b"\x41", IDATA_RAW + 0x200), Layout.directory(1), "<I", 0x21C0),
     "import descriptor list at RVA 0x21c0 has no end"),
    ("thunk run without end",
     put(fill(GOOD, IDATA_RAW + 0x1E0, struct.pack("<I", 0x80000001), IDATA_RAW + 0x200), IDATA_RAW, "<I", 0x21E0),
     "thunk list of KERNEL32.dll at RVA 0x21e0 has no end"),
    ("DLL name past the file",
     put(fill(GOOD, IDATA_RAW + 0x1F0, b"A", IDATA_RAW + 0x200), IDATA_RAW + 12, "<I", 0x21F0),
     "DLL name at RVA 0x21f0 has no end"),
    ("hint/name in no section", put(GOOD, IDATA_RAW + 0x40, "<I", 0x7000), "hint/name entry of KERNEL32.dll at RVA 0x7000 lies in no section"),
    ("IAT in no section", put(GOOD, IDATA_RAW + 16, "<I", 0x8000), "IAT slot of KERNEL32.dll at RVA 0x8000 lies in no section"),
    ("certificate table past the end", put(GOOD, Layout.directory(4), "<II", 0x500, 0x1000), "certificate table"),
    ("FileAlignment not a power of two", put(GOOD, Layout.file_alignment, "<I", 0x300),
     "FileAlignment 0x300 is not a power of two up to 64 KiB"),
    ("FileAlignment past 64 KiB", put(put(GOOD, Layout.file_alignment, "<I", 0x20000), Layout.section_alignment, "<I",
                                      0x20000), "FileAlignment 0x20000 is not a power of two up to 64 KiB"),
    ("SectionAlignment below FileAlignment", put(GOOD, Layout.section_alignment, "<I", 0x100),
     "SectionAlignment 0x100 is not a power of two at least FileAlignment"),
    ("more directories than the optional header holds",
     put(GOOD, Layout.size_of_optional_header, "<H", 96 + 8 * 2), "NumberOfRvaAndSizes 16 does not fit SizeOfOptionalHeader"),
    ("SizeOfHeaders short of the section table", put(GOOD, Layout.size_of_headers, "<I", 0x180),
     "SizeOfHeaders 0x180 does not hold the section table or passes the file's end"),
    ("SizeOfHeaders past the file", put(GOOD, Layout.size_of_headers, "<I", 0x601),
     "SizeOfHeaders 0x601 does not hold the section table"),
    ("a section inside the headers", put(GOOD, Layout.section(0) + 12, "<I", 0x100),
     "section 0 (.text) VirtualAddress 0x100 lies inside the headers"),
    ("a section past 4 GiB", put(GOOD, Layout.section(1) + 12, "<I", 0xFFFFFF00),
     "section 1 (.idata) VirtualAddress 0xffffff00 plus its size passes 4 GiB"),
    ("a descriptor without FirstThunk", put(GOOD, IDATA_RAW + 16, "<I", 0),
     "import descriptor at file offset 0x400 has no FirstThunk"),
    ("an IAT that passes 4 GiB", put(GOOD, IDATA_RAW + 16, "<I", 0xFFFFFFFC),
     "IAT of KERNEL32.dll at RVA 0xfffffffc passes 4 GiB"),
    ("two descriptors share a slot", put(GOOD, IDATA_RAW + 20 + 16, "<I", 0x2080),
     "IAT slot at RVA 0x2080 belongs to two import descriptors"),
    ("more slots than the file holds", minipe.build(idata_body=many_slots()),
     "import address tables: more than 384 slots in all, which a file of 0x600 bytes cannot hold"),
    ("import data past a section's file data",
     put(ZERO_FILLED, Layout.directory(1), "<I", 0x2400),
     "import directory at RVA 0x2400 runs past the file data of section .idata"),
    ("relocation directory in no section", put(GOOD, Layout.directory(5), "<II", 0x9000, 0x10),
     "relocation directory at RVA 0x9000 lies in no section"),
    # In .idata's zeros in memory (ZERO_FILLED) but past its memory too: where
    # the new section is to go.
    ("relocation directory past a section's memory", put(ZERO_FILLED, Layout.directory(5), "<II", 0x2F00, 0x200),
     "relocation directory at RVA 0x2f00 runs past the file data of section .idata"),
    # Bytes of the file that are not printable: escaped, on one line.
    ("a DLL name with control bytes", put(named(GOOD, b"KERNEL32.dll", b"KER\x1b[2J\r\n\x07.d"), IDATA_RAW + 16, "<I", 0x8000),
     "IAT slot of KER\\x1B[2J\\x0D\\x0A\\x07.d at RVA 0x8000 lies in no section"),
    ("a section name with control bytes", put(named(GOOD, b".text\0\0\0", b".t\x1b\n\r\x07\xffx"), Layout.section(1) + 12, "<I", 0x1100),
     "sections .t\\x1B\\x0A\\x0D\\x07\\xFFx and .idata overlap"),
    # Fields that end exactly one byte past the end of the file.
    ("optional header one byte short", GOOD[:Layout.section(0) - 1],
     "optional header at file offset 0x58 runs past the end of the file (0x137 bytes)"),
    ("certificate table one byte past the end", put(GOOD, Layout.directory(4), "<II", len(GOOD) - 0x10, 0x11),
     "certificate table at file offset 0x5f0 runs past the end of the file (0x600 bytes)"),
    # The last value refused beside the first one taken (EDGES_TAKEN, and
    # the rows of the tests below).
    ("MZ in 63 bytes", b"MZ" + bytes(61), "not a PE file: no MZ header"),
    ("MZ in 64 bytes, e_lfanew 0", b"MZ" + bytes(62), "no PE signature at e_lfanew 0x0"),
    ("a file header one byte short", GOOD[:0x40 + 24 - 1], "e_lfanew 0x40 points past the end"),
    ("a file that ends with the file header", GOOD[:0x40 + 24], "optional header Magic at file offset 0x58 runs past the end"),
    ("16 directories, SizeOfOptionalHeader one byte short of them", put(GOOD, Layout.size_of_optional_header, "<H", 223),
     "NumberOfRvaAndSizes 16 does not fit SizeOfOptionalHeader"),
    ("97 sections", minipe.build(extra_sections=95, size_of_headers=0x1200, first_raw=0x1400),
     "NumberOfSections 97 exceeds the loader's limit of 96"),
    ("FileAlignment 0", put(GOOD, Layout.file_alignment, "<I", 0), "FileAlignment 0x0 is not a power of two"),
    ("SectionAlignment not a power of two", put(GOOD, Layout.section_alignment, "<I", 0x1800),
     "SectionAlignment 0x1800 is not a power of two at least FileAlignment"),
    ("SizeOfHeaders one byte short of the section table", with_headers(0x187), "SizeOfHeaders 0x187 does not hold"),
    ("the last section's raw data one byte past the end", GOOD[:-1],
     "section 1 (.idata) raw data 0x400+0x200 runs past the end of the file"),
    ("a section that ends at 4 GiB", text_at(0x100000000 - 0x200),
     "section 0 (.text) VirtualAddress 0xfffffe00 plus its size passes 4 GiB"),
    ("a section one byte inside the headers", text_at(0x1FF), "section 0 (.text) VirtualAddress 0x1ff lies inside the headers"),
    ("sections that overlap by one byte", text_at(0x1E01), "sections .text and .idata overlap at RVA 0x2000"),
    ("a hint/name entry one byte past the section", put(GOOD, IDATA_RAW + 0x40, "<I", 0x21FF),
     "hint/name entry of KERNEL32.dll at RVA 0x21ff runs past the file data of section .idata"),
    ("a hint/name entry that ends the section, its name past it", put(GOOD, IDATA_RAW + 0x40, "<I", 0x21FE),
     "import name of KERNEL32.dll at RVA 0x21fe has no end"),
    ("an IAT that ends at 4 GiB less one", put(GOOD, IDATA_RAW + 16, "<I", 0xFFFFFFFB),
     "IAT slot of KERNEL32.dll at RVA 0xfffffffb lies in no section"),
    ("one slot more than the file holds", minipe.build(idata_body=many_slots(7, 55)),
     "import address tables: more than 384 slots in all, which a file of 0x600 bytes cannot hold"),
    ("as many slots as the file holds", minipe.build(idata_body=many_slots(8, 48)), "belongs to two import descriptors"),
    ("an import name of 4,096 bytes", minipe.build(idata_body=minipe.shared_name(1, 4096)),
     "import name of KERNEL32.dll at RVA 0x2060 has no end"),
    ("one imported function more than 2^20", minipe.build(idata_body=minipe.shared_name((1 << 20) + 1, 1)),
     "import address tables: more than 1048576 imported functions"),
]


def name_in_headers():
    """USER32's DLL name moved into the headers, after the section table."""
    at = 0x1F0
    return put(put(GOOD, at, "6s", b"X.dll\0"), IDATA_RAW + 20 + 12, "<I", at)


CERTIFICATE = struct.pack("<IHH", 16, 0x0200, 0x0002) + bytes(8)

# Hosts that imports lists and bind refuses: (what, the file, bind's
# options, words the error must contain).
BIND_REFUSES = [
    ("a DLL name inside the headers", name_in_headers(), [],
     "DLL name of X.dll at RVA 0x1f0 lies in the headers, which binding edits"),
    ("a signed host", put(GOOD + CERTIFICATE, Layout.directory(4), "<II", len(GOOD), len(CERTIFICATE)), [],
     "signed host (certificate table at file offset 0x600): binding breaks the signature; --strip-signature removes it"),
    ("a certificate inside section data", put(GOOD, Layout.directory(4), "<II", IDATA_RAW, 0x10), ["--strip-signature"],
     "certificate table at file offset 0x400 lies inside section data"),
    ("a directory in the slot after the section table", put(GOOD, Layout.directory(6), "<II", Layout.section(2), 0x1C), [],
     "no room for another section header: the bytes at 0x188 after the section table hold the debug directory"),
    ("relocations in the slot after the section table", put(GOOD, Layout.directory(5), "<II", Layout.section(2) + 0x24, 8), [],
     "no room for another section header: the bytes at 0x188 after the section table hold the base relocations"),
    ("raw data in the slot after the section table",
     put(put(GOOD, Layout.section(0) + 16, "<II", 0x20, Layout.section(2) + 8), Layout.section(0) + 8, "<I", 0x20), [],
     "the bytes at 0x188 after the section table hold raw data of section .text"),
    ("an image that would pass 2 GiB", put(GOOD, Layout.size_of_image, "<I", 0x7FFFF000), [],
     "SizeOfImage: the bound image would take 0x80000000 bytes, past the limit of 0x7fffffff (2 GiB)"),
    # At the edges: what the reader takes, bind refuses (EDGES_TAKEN has
    # what bind takes beside them).
    ("a section that ends one byte short of 4 GiB", text_at(0xFFFFFFFF - 0x200), [],
     "SizeOfImage: the bound image would take 0x100001000 bytes"),
    ("a raised SizeOfHeaders one byte past the first section's raw data", minipe.build(extra_sections=3, first_raw=0x3FF), [],
     "no room for another section header: the section table ends at 0x200 and the first section starts at 0x3ff"),
    ("a raised SizeOfHeaders one byte past the first section's RVA", text_at(0x3FF, minipe.build(extra_sections=3, first_raw=0x400)),
     [], "no room for another section header: the section table ends at 0x200 and the first section starts at 0x3ff"),
    ("a DLL name at the headers' last byte", user32_name_at(0x1FF), [],
     "DLL name of  at RVA 0x1ff lies in the headers, which binding edits"),
    ("an empty directory at the slot's last byte", put(GOOD, Layout.directory(6), "<II", Layout.section(2) + 39, 0), [],
     "the bytes at 0x188 after the section table hold the debug directory"),
    ("an empty directory at the slot's first byte", put(GOOD, Layout.directory(6), "<II", Layout.section(2), 0), [],
     "the bytes at 0x188 after the section table hold the debug directory"),
    ("a directory that ends one byte into the slot", put(GOOD, Layout.directory(7), "<II", Layout.section(2) - 0x1C, 0x1D), [],
     "the bytes at 0x188 after the section table hold the architecture data"),
    ("2^20 imported functions", minipe.build(idata_body=minipe.shared_name(1 << 20, 1)), [], "nothing to bind"),
]

# The rows above whose first bytes already show the fault, however the
# file goes on, and how many bytes that takes: a stream that starts so is
# refused without being read to its end. (The MS-DOS header's "MZ", the
# signature and file header at e_lfanew 0x40, the optional header.)
HEAD_SHOWS = {"text, not a PE": 2, "no PE signature": 0x58, "optional header too small": 0x58 + 16,
              "PE32+": 0x138, "not i386": 0x138}

# Where a stream of GOOD is cut into pieces: at each of those edges, and
# one byte before the last.
GOOD_PIECES = [2, 0x40, 0x58, 0x137, 0x138]

# Hosts at the edge that bind takes, beside the ones refused above: (what, the file).
EDGES_TAKEN = [
    ("FileAlignment 64 KiB", put(put(GOOD, Layout.file_alignment, "<I", 0x10000), Layout.section_alignment, "<I", 0x10000)),
    ("SizeOfHeaders that ends with the section table", with_headers(0x188)),
    ("SizeOfHeaders as large as the file", with_headers(0x600)),
    ("a section at SizeOfHeaders, with a DLL name at its start", user32_name_at(0x200, 0x200, text_at(0x200))),
    ("a section that ends where the next starts", text_at(0x1E00)),
    ("a lookup table that ends with its section", ordinals_at_the_end()),
    ("a descriptor list that ends with its section", moved_descriptors(0x200 - 60)),
    ("a DLL name that ends with its section", user32_name_at(0x21FA, IDATA_RAW + 0x1FA)),
    ("directories that end where the slot starts and start where it ends",
     put(put(GOOD, Layout.directory(7), "<II", Layout.section(2) - 0x1C, 0x1C), Layout.directory(8), "<II",
         Layout.section(2) + 40, 0x1C)),
    ("SizeOfHeaders raised to the first section's RVA", text_at(0x400, minipe.build(extra_sections=3, first_raw=0x400))),
    ("a bound image of 2 GiB less a page", put(GOOD, Layout.size_of_image, "<I", 0x7FFFE000)),
    ("2 directories", put(GOOD, Layout.number_of_rva_and_sizes, "<I", 2)),
    ("17 directories, of which the loader reads 16", put(GOOD, Layout.number_of_rva_and_sizes, "<I", 17)),
]


def record_at(bound):
    """The file offset of the .mirelo record: the last section's data."""
    pe = PeView(bound)
    return pe.sections[-1].raw


def broken_record(fields):
    """GOOD, bound, with fields of its record (offsets in the record: value)
    set; a value given as a function gets the field's old value."""
    data = BOUND_GOOD
    at = record_at(data)
    for offset, value in fields.items():
        old = struct.unpack_from("<I", data, at + offset)[0]
        data = put(data, at + offset, "<I", value(old) if callable(value) else value)
    return data


# The record's fields, by offset: size, original size, kept length, patch
# count, tail size, then the first patch's offset.
SIZE, ORIGINAL, KEPT, COUNT, TAIL, PATCH0 = 8, 12, 16, 20, 24, 28

# Records that unbind refuses: (what, fields of the record, words).
UNBIND_REFUSES = [
    ("a record larger than its section", {SIZE: 0x7FFFFFF0}, "the .mirelo record (0x7ffffff0 bytes) passes its section"),
    ("an original size that the lengths do not give", {ORIGINAL: lambda v: v + 1},
     "the .mirelo record's lengths do not match the file"),
    ("kept bytes that do not end where the section starts",
     {KEPT: lambda v: v + 4, ORIGINAL: lambda v: v + 4}, "the .mirelo record's lengths do not match the file"),
    ("more patches than the record holds", {COUNT: 0x10000}, "the .mirelo record's patch list passes its end"),
    ("a patch past the kept bytes", {PATCH0: 0x7FFFFFF0}, "patch 0 of the .mirelo record is out of range"),
    ("a tail longer than the record", {TAIL: lambda v: v + 0x1000, ORIGINAL: lambda v: v + 0x1000},
     "the .mirelo record's kept tail passes its end"),
    # One past what UNBIND_TAKES has, or past the record as bind wrote it.
    ("a record one byte larger than its section", {SIZE: lambda v: record_room() + 1}, "passes its section"),
    ("one patch more than the record holds", {COUNT: lambda v: v + 1}, "the .mirelo record's patch list passes its end"),
    ("a patch that ends one byte past the kept bytes", {PATCH0: lambda v: patch0_at_the_end() + 1},
     "patch 0 of the .mirelo record is out of range"),
    ("a tail one byte longer than the record", {TAIL: lambda v: v + 1, ORIGINAL: lambda v: v + 1},
     "the .mirelo record's kept tail passes its end"),
]
# Records at those edges that unbind takes: (what, fields of the record).
UNBIND_TAKES = [
    ("a record as large as its section", {SIZE: lambda v: record_room()}),
    ("a patch that ends at the kept bytes", {PATCH0: lambda v: patch0_at_the_end()}),
]


def record_field(offset):
    return struct.unpack_from("<I", BOUND_GOOD, record_at(BOUND_GOOD) + offset)[0]


def record_room():
    """The file data of the record's section: its SizeOfRawData."""
    return struct.unpack_from("<I", BOUND_GOOD, PeView(BOUND_GOOD).sections[-1].header + 16)[0]


def patch0_at_the_end():
    """The offset at which the first patch ends with the kept bytes."""
    return record_field(KEPT) - record_field(PATCH0 + 4)


BOUND_GOOD = None  # GOOD as bind writes it, made once the tool is known


def run(*args):
    p = subprocess.run([MIRELO, *args], capture_output=True)
    return p.returncode, p.stdout, p.stderr.decode(errors="replace")


def peak(*args):
    """Exit code, standard error and peak resident bytes of the tool."""
    # The child's peak starts from this process's peak when it is started:
    # bring that down to what this process holds now.
    with open("/proc/self/clear_refs", "w") as refs:
        refs.write("5")
    p = subprocess.Popen([MIRELO, *args], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(p.pid, 0)
    err = p.stderr.read().decode(errors="replace")
    p.stderr.close()
    return os.waitstatus_to_exitcode(status), err, usage.ru_maxrss * 1024


def sanitized():
    """Whether the tool runs under a sanitizer, whose memory is not the
    tool's own."""
    ldd = subprocess.run(["ldd", MIRELO], capture_output=True, text=True).stdout
    return any("lib%s" % k in ldd for k in ("asan", "tsan", "ubsan"))


class BadInput(unittest.TestCase):
    def test_every_command_refuses_each_row(self):
        with tempfile.TemporaryDirectory() as d:
            host, out = os.path.join(d, "host.exe"), os.path.join(d, "out.exe")
            for what, data, words in BAD:
                with self.subTest(what):
                    with open(host, "wb") as f:
                        f.write(data)
                    for cmd in (["imports", host], ["bind", host, "-o", out], ["bind", host, "-o", host],
                                ["unbind", host, "-o", out]):
                        rc, stdout, err = run(*cmd)
                        self.assertEqual(rc, 1, (cmd, err))
                        self.assertEqual(len(err.strip().splitlines()), 1, err)
                        self.assertIn(words, err, cmd)
                        self.assertEqual(sorted(os.listdir(d)), ["host.exe"])
                        with open(host, "rb") as f:
                            self.assertEqual(f.read(), data)


def through_a_pipe(test, args, pieces, end):
    """Runs the tool on standard input, a pipe that gets `pieces` one at a
    time and is closed after them when `end`, else left open; a valid
    head's pieces must not be refused before the rest comes. Returns the
    exit code and standard error."""
    p = subprocess.Popen([MIRELO, *args], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        for i, piece in enumerate(pieces):
            if i != 0:
                time.sleep(0.05)  # read apart, as a slow writer gives them
                test.assertIsNone(p.poll(), (args, "refused after %d bytes" % len(b"".join(pieces[:i]))))
            p.stdin.write(piece)
            p.stdin.flush()
        if end:
            p.stdin.close()
        rc = p.wait(20)  # a stream left open: only its first bytes can end the command
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
        test.fail("%s still reads a stream whose head shows it is no host" % args)
    finally:
        if not p.stdin.closed:
            p.stdin.close()
    err = p.stderr.read().decode(errors="replace")
    p.stderr.close()
    return rc, err


class Streams(unittest.TestCase):
    """Hosts that arrive on a pipe: refused from their head when it shows
    the fault, else read to their end and treated as the file."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.d = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def test_every_bad_row_through_a_pipe(self):
        out = os.path.join(self.d, "out.exe")
        for what, data, words in BAD:
            head = HEAD_SHOWS.get(what)
            for cmd in (["imports", "-"], ["bind", "-", "-o", out], ["unbind", "-", "-o", out]):
                with self.subTest(what, cmd=cmd[0]):
                    rc, err = through_a_pipe(self, cmd, [data[:head]], end=head is None)
                    self.assertEqual((rc, len(err.strip().splitlines())), (1, 1), err)
                    self.assertIn(words, err)
                    self.assertFalse(os.path.exists(out))
        self.assertLessEqual(set(HEAD_SHOWS), {what for what, _, _ in BAD})

    def test_a_host_in_pieces_is_read_to_its_end(self):
        host, out, want = os.path.join(self.d, "host.exe"), os.path.join(self.d, "out.exe"), os.path.join(self.d, "want.exe")
        with open(host, "wb") as f:
            f.write(GOOD)
        self.assertEqual(run("bind", host, "-o", want)[0], 0)
        cuts = [0] + GOOD_PIECES + [len(GOOD)]
        pieces = [GOOD[a:b] for a, b in zip(cuts, cuts[1:])]
        for cmd in (["imports", "-"], ["bind", "-", "-o", out]):
            with self.subTest(cmd[0]):
                rc, err = through_a_pipe(self, cmd, pieces, end=True)
                self.assertEqual(rc, 0, err)
        with open(out, "rb") as a, open(want, "rb") as b:
            self.assertEqual(a.read(), b.read())


class Edges(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.d = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, name, data):
        path = os.path.join(self.d, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def bind_round_trip(self, data, *args):
        """Binds, checks the result's structure and that unbind gives data
        back, returns the bound bytes."""
        host, out, back = self.write("host.exe", data), os.path.join(self.d, "b.exe"), os.path.join(self.d, "u.exe")
        rc, stdout, err = run("bind", host, "-o", out, *args)
        self.assertEqual(rc, 0, err)
        self.assertEqual(bound_structure_problems(host, out), [])
        rc, _, err = run("unbind", out, "-o", back)
        self.assertEqual(rc, 0, err)
        with open(back, "rb") as f:
            self.assertEqual(f.read(), data)
        with open(out, "rb") as f:
            return f.read(), stdout.decode()

    def test_headers_without_room(self):
        # Five sections fill the 0x200 bytes of headers exactly.
        full = minipe.build(extra_sections=3)
        rc, _, err = run("bind", self.write("full.exe", full), "-o", os.path.join(self.d, "b.exe"))
        self.assertEqual(rc, 1)
        self.assertIn("no room for another section header", err)
        # The same with the first section's data 0x200 bytes later: room is made.
        roomy = minipe.build(extra_sections=3, first_raw=0x400)
        bound, _ = self.bind_round_trip(roomy)
        self.assertEqual(struct.unpack_from("<I", bound, Layout.size_of_headers)[0], 0x400)
        self.assertEqual(struct.unpack_from("<H", bound, Layout.number_of_sections)[0], 6)

    def test_an_unused_header_after_the_section_table(self):
        # As some linkers leave it: no name, no sizes, yet not all zero.
        # Nothing refers to it, so the new header takes its place, and
        # unbind gives it back.
        unused = struct.pack("<8sIIIIIIHHI", b"", 0, 0x5000, 0, 0, 0, 0, 0, 0, 0xC0000040)
        _, out = self.bind_round_trip(put(GOOD, Layout.section(2), "40s", unused))
        self.assertIn("overwrote 3 non-zero bytes after the section table", out)

    def test_dlls_named_by_their_paths(self):
        # mirelo.dll comes first, with one import of its own, for the
        # bridge that imports it; the new section is then writable.
        bound, out = self.bind_round_trip(GOOD, "--dll-dir", "C:/Program Files/m/")
        self.assertIn("GetACP -> C:\\Program Files\\m\\mirelo-bridge.dll", out)
        self.assertIn("CompareStringA -> C:\\Program Files\\m\\mirelo.dll", out)
        pe = PeView(bound)
        first = next(pe.descriptors())
        self.assertEqual(pe.cstr(pe.at32(first + 12)), b"C:\\Program Files\\m\\mirelo.dll")
        self.assertEqual(pe.u32(pe.at32(first + 16)), 0x80000003)
        self.assertEqual(pe.sections[-1].flags, 0xC0000040)
        bound, _ = self.bind_round_trip(GOOD, "--dll-dir", "C:\\m", "--direct")
        self.assertEqual(PeView(bound).sections[-1].flags, 0x40000040)
        # The longest path a loader takes is 259 characters: the bridge's
        # path at exactly that binds, one more is refused (test_usage).
        longest = "C:\\" + "d" * 238
        self.assertEqual(len(longest + "\\mirelo-bridge.dll"), 259)
        _, out = self.bind_round_trip(GOOD, "--dll-dir", longest)
        self.assertIn("GetACP -> " + longest + "\\mirelo-bridge.dll", out)

    def test_raw_data_that_overlaps(self):
        # .text's raw data reaches over .idata's, its memory does not.
        self.bind_round_trip(put(GOOD, Layout.section(0) + 16, "<I", 0x400))

    def test_no_lookup_tables_unbound(self):
        bound, out = self.bind_round_trip(minipe.build(lookup=False))
        self.assertIn("CompareStringA", out)

    def test_bound_host(self):
        # KERNEL32's descriptor keeps all its slots with the system, yet
        # loses its stamp: the bound-import directory that it refers to is
        # cleared.
        _, out = self.bind_round_trip(bound_with_lookup(), "--only", "CharUpperA")
        self.assertIn("bound 1 import:\n  USER32.dll CharUpperA -> mirelo.dll", out)

    def test_no_more_than_96_sections(self):
        # 96 sections are the loader's limit: listed, but a 97th is not added.
        full = minipe.build(extra_sections=94, size_of_headers=0x1200, first_raw=0x1400)
        host, out = self.write("host.exe", full), os.path.join(self.d, "b.exe")
        self.assertEqual(run("imports", host)[0], 0)
        rc, _, err = run("bind", host, "-o", out)
        self.assertEqual((rc, os.path.exists(out)), (1, False))
        self.assertIn("NumberOfSections 96: the section that binding adds would pass the loader's limit of 96", err)
        self.bind_round_trip(minipe.build(extra_sections=93, size_of_headers=0x1200, first_raw=0x1400))

    def test_a_section_that_maps_nothing_overlaps_nothing(self):
        # An empty section at the RVA of another, before it in the table and
        # after it: the order in which the reader meets them must not
        # decide, also once bind has added its own section.
        for empty, other in ((9, 8), (8, 9)):  # past 16 sections, where a sort that is not stable differs
            data = minipe.empty_section_at(minipe.build(extra_sections=20, size_of_headers=0x1200, first_raw=0x1400),
                                           empty, other)
            self.assertEqual(run("imports", self.write("host.exe", data))[0], 0)
            bound, _ = self.bind_round_trip(data)
            self.assertEqual(run("imports", self.write("bound.exe", bound))[0], 0)

    def test_low_alignment(self):
        # Sections aligned to 0x200 in memory stand at file offset = RVA;
        # the new one too, or the host is refused when an overlay holds
        # that place.
        bound, _ = self.bind_round_trip(minipe.build(low_alignment=True))
        new = Layout.section(2)
        va, _, raw = struct.unpack_from("<III", bound, new + 12)
        self.assertEqual((va, raw), (0x600, 0x600))
        host = self.write("host.exe", minipe.build(low_alignment=True, overlay=b"x" * 0x400))
        out = os.path.join(self.d, "o.exe")
        rc, _, err = run("bind", host, "-o", out)
        self.assertEqual((rc, os.path.exists(out)), (1, False))
        self.assertIn("SectionAlignment 0x200 below a page needs the new section at file offset = RVA", err)
        # A section whose data stands elsewhere is not mapped by the loader.
        low = minipe.build(low_alignment=True)
        rc, _, err = run("bind", self.write("host.exe", put(low, Layout.section(0) + 20, "<I", 0x400)), "-o", out)
        self.assertEqual((rc, os.path.exists(out)), (1, False))
        self.assertIn("section 0 (.text) raw data at 0x400 is not at its RVA 0x200", err)

    def test_low_alignment_past_a_large_section(self):
        # A last section of 256 MiB in memory puts the new one 256 MiB into
        # the file, the way there all zeros: written, not held.
        if sanitized():
            self.skipTest("peak memory is the tool's own only without sanitizers")
        host = self.write("host.exe", put(minipe.build(low_alignment=True), Layout.section(1) + 8, "<I", 256 << 20))
        out = os.path.join(self.d, "o.exe")
        rc, err, rss = peak("bind", host, "-o", out)
        self.assertEqual(rc, 0, err)
        self.assertGreater(os.path.getsize(out), 256 << 20)
        self.assertLess(rss, 64 << 20)
        os.remove(out)

    def test_slots_that_share_a_name_share_its_bytes(self):
        # 262,144 slots name one 4,095-byte entry: reading them must not
        # take a copy of the name for each (a gigabyte).
        host = self.write("host.exe", minipe.build(idata_body=minipe.shared_name(262144, 4095)))
        rc, err, rss = peak("imports", host)
        self.assertEqual(rc, 0, err)
        self.assertLess(rss, 200 << 20)

    def test_a_million_slots_cost_a_few_times_the_file(self):
        # 2^20 slots, as many as bind takes, all naming CompareStringA: 8 MiB
        # with a lookup table, 4 MiB of slots alone without. Listing,
        # binding and unbinding them stays under 4 times the file plus 64
        # MiB: nothing held per slot but its place in the image.
        if sanitized():
            self.skipTest("peak memory is the tool's own only without sanitizers")
        bound, back = os.path.join(self.d, "b.exe"), os.path.join(self.d, "u.exe")
        for lookup in (True, False):
            host = self.write("host.exe", minipe.build(idata_body=minipe.shared_name(1 << 20, b"CompareStringA", lookup)))
            for read, cmd in ((host, ["imports", host]), (host, ["imports", "--json", host]),
                              (host, ["bind", host, "-o", bound]), (bound, ["unbind", bound, "-o", back])):
                with self.subTest(cmd[:2], lookup=lookup):
                    rc, err, rss = peak(*cmd)
                    self.assertEqual(rc, 0, err)
                    self.assertLess(rss, 4 * os.path.getsize(read) + (64 << 20))
            with open(host, "rb") as a, open(back, "rb") as b:
                self.assertEqual(a.read(), b.read())

    def test_bound_without_lookup_tables(self):
        host, out = self.write("host.exe", bound_without_lookup()), os.path.join(self.d, "b.exe")
        rc, _, err = run("bind", host, "-o", out)
        self.assertEqual((rc, os.path.exists(out)), (1, False))
        self.assertIn("bound host without an import lookup table for KERNEL32.dll", err)
        rc, stdout, _ = run("imports", host)  # listed, with the names it cannot know
        self.assertEqual(rc, 0)
        self.assertIn("names unknown: KERNEL32.dll", stdout.decode())

    def test_ordinals_left_alone_and_reported(self):
        _, out = self.bind_round_trip(GOOD)
        self.assertIn("left alone: USER32.dll #5 (by ordinal)", out)
        self.assertIn("bound 4 imports", out)
        self.assertIn("KERNEL32.dll GetACP -> mirelo-bridge.dll", out)
        _, out = self.bind_round_trip(GOOD, "--direct")
        self.assertIn("bound 3 imports", out)
        self.assertNotIn("GetACP", out)

    def test_checksum_recomputed_only_when_there_was_one(self):
        bound, _ = self.bind_round_trip(minipe.build(checksum=True))
        self.assertEqual(struct.unpack_from("<I", bound, Layout.checksum)[0], minipe.pe_checksum(bound))
        bound, _ = self.bind_round_trip(GOOD)
        self.assertEqual(struct.unpack_from("<I", bound, Layout.checksum)[0], 0)

    def test_overlay_and_dll(self):
        tail = bytes(range(256)) * 3
        data = minipe.build(overlay=tail, dll=True)
        bound, _ = self.bind_round_trip(data)
        self.assertEqual(bound[len(data) - len(tail):len(data)], tail)

    def test_stripped_certificate_comes_back(self):
        # The certificate at the end is cut off and kept in the record, padded
        # to 4: tails of 1 to 5 bytes cover every padding, after an overlay.
        for n in range(1, 6):
            with self.subTest(certificate=n):
                cert = bytes(range(0xA0, 0xA0 + n))
                plain = minipe.build(overlay=b"\x5a" * 3 + cert)
                data = put(plain, Layout.directory(4), "<II", len(plain) - n, n)
                bound, _ = self.bind_round_trip(data, "--strip-signature")
                self.assertEqual(bound[len(data) - n - 3:len(data) - n], b"\x5a" * 3)

    def test_relocations_in_zero_fill_are_noted(self):
        # Wholly in .idata's zeros, and from its file data into them: bound,
        # with one note each; the loader would read zeros there either way.
        for rva, size in [(0x2400, 0x10), (0x21F0, 0x20)]:
            with self.subTest(rva=hex(rva)):
                data = put(ZERO_FILLED, Layout.directory(5), "<II", rva, size)
                self.bind_round_trip(data)
                rc, out, err = run("bind", self.write("host.exe", data), "-o", os.path.join(self.d, "b.exe"), "-q", "--dry-run")
                self.assertEqual((rc, out, err.count("\n")), (0, b"", 1), err)
                self.assertIn("relocation directory at RVA 0x%x lies past the file data of section .idata" % rva, err)

    def test_nothing_to_bind_writes_nothing(self):
        host, out = self.write("host.exe", GOOD), os.path.join(self.d, "b.exe")
        rc, _, err = run("bind", host, "-o", out, "--only", "GetLocaleInfoA,CharLowerA")
        self.assertEqual(rc, 1)
        self.assertIn("nothing to bind", err)
        self.assertFalse(os.path.exists(out))

    def test_bind_refuses_and_imports_lists(self):
        for i, (what, data, options, words) in enumerate(BIND_REFUSES):
            with self.subTest(what):
                host, out = self.write("host.exe", data), os.path.join(self.d, "b%d.exe" % i)
                self.assertEqual(run("imports", host)[0], 0)
                rc, _, err = run("bind", host, "-o", out, *options)
                self.assertEqual((rc, len(err.strip().splitlines()), os.path.exists(out)), (1, 1, False), err)
                self.assertIn(words, err)

    def test_in_place_refuses_each_and_binds_the_rest(self):
        # The rows without options of their own in one run, a good host
        # after each: each refused file is one line and stays as it was,
        # and the good ones are bound (but for a dry run).
        # A host with nothing to bind is left, which is no failure.
        rows = [(what, data, words) for what, data, options, words in BIND_REFUSES
                if not options and not words.startswith("nothing to bind")]
        paths, goods = [], []
        for i, (_, data, _) in enumerate(rows):
            goods.append(self.write("g%d.exe" % i, GOOD))
            paths += [self.write("r%d.exe" % i, data), goods[-1]]
        for dry in (["--dry-run"], []):
            rc, _, err = run("bind", "--in-place", "-q", *dry, *paths)
            refusals = [l for l in err.splitlines() if "warning" not in l]
            self.assertEqual((rc, len(refusals)), (1, len(rows)), err)
            for i, (what, data, words) in enumerate(rows):
                self.assertIn(words, refusals[i], what)
                with open(paths[2 * i], "rb") as f:
                    self.assertEqual(f.read(), data, what)
            for g in goods:
                with open(g, "rb") as f:
                    self.assertEqual(f.read() == GOOD, bool(dry), g)

    def test_unbind_refuses_what_mirelo_did_not_bind(self):
        host, out = self.write("host.exe", GOOD), os.path.join(self.d, "never.exe")
        rc, _, err = run("unbind", host, "-o", out)
        self.assertEqual((rc, os.path.exists(out)), (1, False))
        self.assertIn("not bound by mirelo: it holds no record of a bind by mirelo, so there is nothing to undo", err)
        self.bind_round_trip(GOOD)
        for what, fields, words in UNBIND_REFUSES:
            with self.subTest(what):
                rc, _, err = run("unbind", self.write("broken.exe", broken_record(fields)), "-o", out)
                self.assertEqual((rc, len(err.strip().splitlines()), os.path.exists(out)), (1, 1, False), err)
                self.assertIn(words, err)
        for what, fields in UNBIND_TAKES:
            with self.subTest(what):
                rc, _, err = run("unbind", self.write("edge.exe", broken_record(fields)), "-o", out)
                self.assertEqual(rc, 0, err)

    def test_edges_that_bind_takes(self):
        for what, data in EDGES_TAKEN:
            with self.subTest(what):
                self.bind_round_trip(data)

    def test_a_bound_file_past_2_gib(self):
        # A sparse overlay ends the file 0x200 bytes short of 2 GiB: the
        # section cannot follow it.
        host, out = self.write("host.exe", GOOD), os.path.join(self.d, "b.exe")
        with open(host, "r+b") as f:
            f.truncate(0x80000000 - 0x200)
        rc, _, err = run("bind", host, "-o", out, "--keep-code-page")  # the section as the record and table need it
        self.assertEqual((rc, os.path.exists(out)), (1, False))
        self.assertIn("the bound file would be 0x80000000 bytes, past the limit of 0x7fffffff (2 GiB)", err)

    def test_the_shape_of_a_packed_program(self):
        # GetProcAddress, few names of each DLL, and an entry point in a
        # section that holds far less file data than memory: a packed
        # program's. Thirteen names, one or two of each DLL, are one.
        stub = [b"LoadLibraryA", b"GetProcAddress"]
        spread = [(b"KERNEL32.dll", stub)] + [(b"DLL%d.dll" % i, [b"Name%d" % i]) for i in range(11)]
        kernel32 = lambda count: [(b"KERNEL32.dll", stub + [b"Name%d" % i for i in range(count - 2)])]
        cases = [
            ("13 names, 1 or 2 of each DLL", spread, 0x4000, True),
            ("8 names of one DLL", kernel32(8), 0x4000, True),
            ("9 names of one DLL", kernel32(9), 0x4000, False),
            ("file data half the memory", kernel32(2), 0x400, True),
            ("file data more than half", kernel32(2), 0x3FF, False),
            ("memory as the file data", spread, None, False),
            ("no GetProcAddress", [(b"KERNEL32.dll", [b"LoadLibraryA"])], 0x4000, False),
        ]
        # Or the sections together hold at most half their memory: the
        # stub's section full, a section of zero fill beside it (its memory
        # the others' and one byte more or less).
        def empty_beside(dlls, more):
            data = minipe.build(idata_body=named_imports(None, dlls), extra_sections=1)
            held = sum(struct.unpack_from("<I", data, Layout.section(i) + 16)[0] for i in range(2))
            data = put(data, Layout.section(2) + 8, "<I", held + more)
            va = struct.unpack_from("<I", data, Layout.section(2) + 12)[0]
            return put(data, Layout.size_of_image, "<I", minipe.align(va + held + more, 0x1000))
        shaped = [(what, minipe.build(idata_body=named_imports(None, dlls), text_memory=memory), packed)
                  for what, dlls, memory, packed in cases]
        shaped += [("an empty section beside, as large", empty_beside(spread, 0), True),
                   ("an empty section beside, a byte smaller", empty_beside(spread, -1), False)]
        for what, data, packed in shaped:
            with self.subTest(what):
                host = self.write("host.exe", data)
                rc, stdout, err = run("imports", "--json", host)
                self.assertEqual(rc, 0, err)
                self.assertEqual(json.loads(stdout)["may_resolve_at_run_time"], packed)
                rc, _, err = run("bind", "-n", host)
                self.assertEqual((rc, "shaped as a packed program" in err), (1, packed), err)

    def test_usage(self):
        host = self.write("host.exe", GOOD)
        for args in (["bind", host], ["bind", host, "-o", "x", "--only", "GetOEMCP"], ["bind", host, "-o", "x", "--direct", "--only", "GetACP"], ["unbind", host],
                     ["imports"], ["bind", host, host, "-o", "x"], ["bind", host, "-o", "x", "--keep-dll"],
                     ["bind", host, "-o", "x", "--dll-dir", "m"], ["bind", host, "-o", "x", "--dll-dir", "C:\\a|b"],
                     ["bind", host, "-o", "x", "--dll-dir", "C:\\a:b"], ["bind", host, "-o", "x", "--dll-dir", "C:\\\x07"],
                     ["bind", host, "-o", "x", "--dll-dir", "C:\\" + "d" * 239],  # a bridge path of 260
                     ["bind", host, "-o", "x", "--dll-dir", "C:\\" + "d" * 240]):
            rc, _, err = run(*args)
            self.assertEqual(rc, 2, args)
            self.assertEqual(len(err.strip().splitlines()), 1, err)


if __name__ == "__main__":
    MIRELO = sys.argv.pop(1)
    with tempfile.TemporaryDirectory() as work:
        good, bound = os.path.join(work, "good.exe"), os.path.join(work, "bound.exe")
        with open(good, "wb") as f:
            f.write(GOOD)
        subprocess.run([MIRELO, "bind", good, "-o", bound], check=True, capture_output=True)
        with open(bound, "rb") as f:
            BOUND_GOOD = f.read()
    unittest.main(verbosity=1)
