#!/usr/bin/env python3
"""Gives a built test host the shape of a host from another toolchain or
era, by editing its PE headers directly (independently of pe/):

  no-lookup  every import descriptor without its lookup table (older
             linkers): the loader and mirelo read the names from the IAT
  bound      a bound-import directory after the section table, descriptors
             stamped as bound and IAT slots holding addresses, as a bound
             MSVC host ships
  overlay    bytes after the last section, as installers and archives carry
  signed     a certificate table at the end of the file and a checksum

usage: shape.py SHAPE IN OUT
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pe"))
from minipe import pe_checksum  # noqa: E402


class Pe:
    def __init__(self, data):
        self.d = bytearray(data)
        self.nt = struct.unpack_from("<I", self.d, 0x3C)[0]
        self.nsec, = struct.unpack_from("<H", self.d, self.nt + 6)
        opt_size, = struct.unpack_from("<H", self.d, self.nt + 20)
        self.opt = self.nt + 24
        self.sec_table = self.opt + opt_size
        self.sections = []
        for i in range(self.nsec):
            h = self.sec_table + 40 * i
            vsize, va, rsize, rptr = struct.unpack_from("<IIII", self.d, h + 8)
            self.sections.append((va, max(vsize, rsize), rptr))

    def u32(self, off):
        return struct.unpack_from("<I", self.d, off)[0]

    def put32(self, off, v):
        struct.pack_into("<I", self.d, off, v)

    def dir_at(self, i):
        return self.opt + 96 + 8 * i

    def off(self, rva):
        for va, size, rptr in self.sections:
            if va <= rva < va + size:
                return rva - va + rptr
        raise ValueError("RVA %#x in no section" % rva)

    def descriptors(self):
        at = self.off(self.u32(self.dir_at(1)))
        while True:
            oft, stamp, chain, name, first = struct.unpack_from("<IIIII", self.d, at)
            if name == 0 and first == 0:
                return
            yield at
            at += 20

    def cstring(self, rva):
        o = self.off(rva)
        return bytes(self.d[o:self.d.index(0, o)])


def no_lookup(pe):
    for at in pe.descriptors():
        pe.put32(at, 0)


def bound(pe):
    names = []
    for at in pe.descriptors():
        oft, _, _, name, first = struct.unpack_from("<IIIII", pe.d, at)
        assert oft != 0, "a bound host keeps its lookup tables"
        names.append(pe.cstring(name))
        struct.pack_into("<II", pe.d, at + 4, 0xFFFFFFFF, 0xFFFFFFFF)  # new-style binding
        slot = pe.off(first)
        k = 0
        while pe.u32(slot + 4 * k) != 0:
            pe.put32(slot + 4 * k, 0x7B800000 + 16 * k)  # where the DLL stood when it was bound
            k += 1
    # The directory: one entry per DLL, a null entry, then the names.
    start = pe.sec_table + 40 * pe.nsec
    entries = 8 * (len(names) + 1)
    blob = bytearray(entries)
    for i, n in enumerate(names):
        struct.pack_into("<IHH", blob, 8 * i, 0x5A5A0000 + i, len(blob), 0)
        blob += n + b"\0"
    size_of_headers = pe.u32(pe.opt + 60)
    assert start + len(blob) <= size_of_headers
    pe.d[start:start + len(blob)] = blob
    struct.pack_into("<II", pe.d, pe.dir_at(11), start, len(blob))


def overlay(pe):
    pe.d += bytes((i * 7 + 3) & 0xFF for i in range(3001))


def signed(pe):
    while len(pe.d) % 8:
        pe.d.append(0)
    body = bytes((i * 13 + 5) & 0xFF for i in range(1200))
    cert = struct.pack("<IHH", 8 + len(body), 0x0200, 0x0002) + body
    at = len(pe.d)
    pe.d += cert
    struct.pack_into("<II", pe.d, pe.dir_at(4), at, len(cert))
    pe.put32(pe.opt + 64, pe_checksum(bytes(pe.d)))


def main():
    shape, src, dst = sys.argv[1:4]
    with open(src, "rb") as f:
        pe = Pe(f.read())
    {"no-lookup": no_lookup, "bound": bound, "overlay": overlay, "signed": signed}[shape](pe)
    with open(dst, "wb") as f:
        f.write(pe.d)


if __name__ == "__main__":
    main()
