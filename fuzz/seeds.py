#!/usr/bin/env python3
"""Writes the small seed corpora of the fuzz targets: texts from the
documented edge cases (hyphenated and apostrophe words, Latvian letters,
the undefined bytes of code page 1257, zero bytes inside counts, item and
locale numbers), small PE images for the binder, one file each.

usage: seeds.py OUTPUT_DIR   (makes OUTPUT_DIR/<target>/)
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "pe"))
import minipe  # noqa: E402

def unused_header_after_table():
    b = bytearray(minipe.build())
    struct.pack_into("<8sIIIIIIHHI", b, minipe.Layout.section(2), b"", 0, 0x5000, 0, 0, 0, 0, 0, 0, 0xC0000040)
    return bytes(b)


def relocations_in_zero_fill():
    """Relocations in memory that .idata's loader fills with zeros."""
    b = bytearray(minipe.build())
    struct.pack_into("<I", b, minipe.Layout.section(1) + 8, 0x1000)
    struct.pack_into("<II", b, minipe.Layout.directory(5), 0x2400, 0x10)
    return bytes(b)


def overlapping_raw_data():
    b = bytearray(minipe.build())
    struct.pack_into("<I", b, minipe.Layout.section(0) + 16, 0x400)
    return bytes(b)


def resource_tree(entries):
    """A resource tree standing at RVA 0x1000, as fuzz_resource_tree places
    it, then its data: (type, name, language, bytes) each, ids only."""
    tree, data, leaves = bytearray(), bytearray(), []

    def directory(ids):
        at = len(tree)
        tree.extend(struct.pack("<IIHHHH", 0, 0, 0, 0, 0, len(ids)) + bytes(8 * len(ids)))
        return at
    types = sorted({t for t, _, _, _ in entries})
    root = directory(types)
    for i, t in enumerate(types):
        names = sorted({n for tt, n, _, _ in entries if tt == t})
        d = directory(names)
        struct.pack_into("<II", tree, root + 16 + 8 * i, t, 0x80000000 | d)
        for j, n in enumerate(names):
            langs = [(l, b) for tt, nn, l, b in entries if tt == t and nn == n]
            e = directory([l for l, _ in langs])
            struct.pack_into("<II", tree, d + 16 + 8 * j, n, 0x80000000 | e)
            for k, (l, b) in enumerate(langs):
                leaf = len(tree)
                tree.extend(bytes(16))
                struct.pack_into("<II", tree, e + 16 + 8 * k, l, leaf)
                leaves.append((leaf, len(data), len(b)))
                data.extend(b + bytes(-len(b) % 4))
    for leaf, at, size in leaves:
        struct.pack_into("<II", tree, leaf, 0x1000 + len(tree) + at, size)
    return bytes(tree + data)


MANIFEST = (b'<?xml version="1.0"?><assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">'
            b'<trustInfo><security><requestedPrivileges><requestedExecutionLevel level="asInvoker"/>'
            b'</requestedPrivileges></security></trustInfo></assembly>\r\n')

# An icon group (GRPICONDIR) of two images, ids 1 and 2, and the images.
ICON_GROUP = struct.pack("<HHH", 0, 1, 2) + struct.pack("<BBBBHHIH", 16, 16, 0, 0, 1, 32, 40, 1) \
    + struct.pack("<BBBBHHIH", 0, 0, 0, 0, 1, 32, 16, 2)
ICON_IMAGES = [(3, 1, 0, struct.pack("<I", 40) + bytes(36)), (3, 2, 1033, b"\x89PNG\r\n\x1a\n" + bytes(8))]

SEEDS = {
    "localeinfo": [struct.pack("<IIb", 0x0426, item, size) for item, size in
                   ((0x0002, 3), (0x0002, 8), (0x8000100E, 5), (0x005A, 5), (0x1014, 5), (0x000F, 5),
                    (0x1004, 4), (0x0028, 0), (0x40000002, 9), (0x1015, 9))]
                  + [struct.pack("<IIb", loc, 2, 9) for loc in (0x0026, 0x0C26, 0x10426, 0x0400, 0x0800, 0, 0x7F)],
    "convert": [b"\x01\x00" + "Ābols un ābele, šķērslis".encode("cp1257"),
                b"\x01\x01\xC2\x80\xA1\xA5\x81\x00",
                b"\x00\x00" + "Rīga".encode("utf-16-le") + b"\x30\x04\x3d\xd8\x00\xde\x00\x00",
                b"\x00\x01A\x00B\x00C\x00", b"\x01\x00\x00A\x00B"],
    "compare": [b"\x00\x00\x00\x00\x26\x04\x00\x00co-op\x00coop",
                b"\x00\x10\x00\x00\x26\x04\x00\x00a--b\x00a-b",
                b"\x01\x00\x00\x00\x00\x00\x00\x00abc\x00ABC",
                b"\xff\xff\xff\xff\x00\x00\x00\x00it's\x00its",
                b"\x00\x00\x00\x00\x00\x00\x00\x00ab-\x00ab-\x00\xe0\xc0"],
    "resource_tree": [b"", resource_tree([(3, 1, 1033, b"icon" * 8), (16, 1, 1062, b"version")]),
                      resource_tree([(24, 1, 1033, MANIFEST), (24, 2, 0, MANIFEST), (14, 7, 0, b"group")]),
                      resource_tree([(24, 1, 0, MANIFEST.replace(b"</assembly>", b"<x/>"))]),
                      resource_tree([(14, 1, 0, ICON_GROUP), (14, 2, 0, ICON_GROUP[:20])] + ICON_IMAGES)],
    "bind": [minipe.build(), minipe.build(lookup=False), minipe.build(extra_sections=3),
             minipe.build(extra_sections=3, first_raw=0x400), minipe.build(checksum=True, dll=True),
             minipe.build(overlay=b"overlay" * 50) + b"\x01",
             # the loader's 96 sections; low alignment with an overlay; control
             # bytes in a DLL name; slots that share one long name; a section
             # that maps nothing at another's RVA, past 16 sections
             minipe.build(extra_sections=94, size_of_headers=0x1200, first_raw=0x1400),
             minipe.build(low_alignment=True, overlay=b"x" * 0x400),
             minipe.build().replace(b"KERNEL32.dll", b"KER\x1b[2J\r\n\x07.d"),
             minipe.build(idata_body=minipe.shared_name(64, 300)),
             minipe.empty_section_at(minipe.build(extra_sections=20, size_of_headers=0x1200, first_raw=0x1400), 9, 8),
             # an unused header after the section table (bound --direct);
             # raw data of two sections that overlap; relocations in zeros
             unused_header_after_table() + b"\x02",
             overlapping_raw_data(), relocations_in_zero_fill()],
    "chars": [b"\x00ab\xe0\x00x", b"\x01\xc0\xdf\xa8\xb8\xb5", b"\x02\xc0\xe0A\x00\x99", b"\x03\xb3\xc4\xda\x0f\x14\x15"],
}


def main(out):
    for target, seeds in SEEDS.items():
        d = os.path.join(out, target)
        os.makedirs(d, exist_ok=True)
        for i, seed in enumerate(seeds):
            with open(os.path.join(d, "seed-%02d" % i), "wb") as f:
                f.write(seed)


if __name__ == "__main__":
    main(sys.argv[1])
