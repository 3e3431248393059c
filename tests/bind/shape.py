#!/usr/bin/env python3
"""Gives a built test host the shape of a host from another toolchain or
era, by editing its PE headers directly (independently of pe/):

  no-lookup  every import descriptor without its lookup table (older
             linkers): the loader and mirelo read the names from the IAT
  bound      a bound-import directory after the section table, descriptors
             stamped as bound and IAT slots holding addresses, as a bound
             MSVC host ships
  unused-header  40 bytes after the section table that look like an unused
             section header (no name, no sizes, yet not all zero), as
             Delphi's linker leaves them
  overlapping-raw  a section whose raw data reaches into the next one's in
             the file, as some linkers size it; the loader maps only its
             VirtualSize
  overlay    bytes after the last section, as installers and archives carry
  signed     a certificate table at the end of the file and a checksum

usage: shape.py SHAPE IN OUT
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pe"))
from minipe import pe_checksum  # noqa: E402
from peview import SECTION_HEADER_SIZE, PeView  # noqa: E402


def no_lookup(pe):
    for at in pe.descriptors():
        pe.put32(at, 0)


def bound(pe):
    names = []
    for at in pe.descriptors():
        oft, _, _, name, first = struct.unpack_from("<IIIII", pe.data, at)
        assert oft != 0, "a bound host keeps its lookup tables"
        names.append(pe.cstr(name))
        struct.pack_into("<II", pe.data, at + 4, 0xFFFFFFFF, 0xFFFFFFFF)  # new-style binding
        slot = pe.off(first)
        k = 0
        while pe.at32(slot + 4 * k) != 0:
            pe.put32(slot + 4 * k, 0x7B800000 + 16 * k)  # where the DLL stood when it was bound
            k += 1
    # The directory: one entry per DLL, a null entry, then the names.
    start = pe.section_table + SECTION_HEADER_SIZE * len(pe.sections)
    entries = 8 * (len(names) + 1)
    blob = bytearray(entries)
    for i, n in enumerate(names):
        struct.pack_into("<IHH", blob, 8 * i, 0x5A5A0000 + i, len(blob), 0)
        blob += n + b"\0"
    assert start + len(blob) <= pe.size_of_headers
    pe.data[start:start + len(blob)] = blob
    struct.pack_into("<II", pe.data, pe.directory_at(11), start, len(blob))


def unused_header(pe):
    start = pe.section_table + SECTION_HEADER_SIZE * len(pe.sections)
    assert start + SECTION_HEADER_SIZE <= pe.size_of_headers and not any(pe.data[start:start + SECTION_HEADER_SIZE])
    struct.pack_into("<8sIIIIIIHHI", pe.data, start, b"", 0, 0x5000, 0, 0, 0, 0, 0, 0, 0xC0000040)


def overlapping_raw(pe):
    grow = 0x200
    alignment = pe.at32(pe.opt + 32)
    by_raw = sorted((s for s in pe.sections if pe.at32(s.header + 16)), key=lambda s: s.raw)
    for s, t in zip(by_raw, by_raw[1:]):
        vsize, raw_size = pe.at32(s.header + 8), pe.at32(s.header + 16)
        room = (vsize + alignment - 1) // alignment * alignment
        if s.raw + raw_size == t.raw and vsize <= raw_size and raw_size + grow <= room and pe.at32(t.header + 16) >= grow:
            pe.put32(s.header + 16, raw_size + grow)
            return
    raise AssertionError("no section whose raw data can reach into the next")


def overlay(pe):
    pe.data += bytes((i * 7 + 3) & 0xFF for i in range(3001))


def signed(pe):
    while len(pe.data) % 8:
        pe.data.append(0)
    body = bytes((i * 13 + 5) & 0xFF for i in range(1200))
    cert = struct.pack("<IHH", 8 + len(body), 0x0200, 0x0002) + body
    at = len(pe.data)
    pe.data += cert
    struct.pack_into("<II", pe.data, pe.directory_at(4), at, len(cert))
    pe.put32(pe.checksum_at, pe_checksum(bytes(pe.data)))


def main():
    shape, src, dst = sys.argv[1:4]
    with open(src, "rb") as f:
        pe = PeView(f.read())
    {"no-lookup": no_lookup, "bound": bound, "unused-header": unused_header, "overlapping-raw": overlapping_raw,
     "overlay": overlay, "signed": signed}[shape](pe)
    with open(dst, "wb") as f:
        f.write(pe.data)


if __name__ == "__main__":
    main()
