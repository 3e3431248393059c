"""The tests' own reader of a PE file, written from the format and apart
from pe/: the headers, the data directories, the section table, addresses
and the import descriptors. It reads and edits a copy of the file's bytes;
a field outside the file raises struct.error or ValueError."""
import struct
from collections import namedtuple

FILE_HEADER_SIZE = 20
SECTION_HEADER_SIZE = 40
DESCRIPTOR_SIZE = 20

Section = namedtuple("Section", "name va extent raw flags header")


class PeView:
    def __init__(self, data):
        self.data = bytearray(data)
        if self.data[:2] != b"MZ":
            raise ValueError("no MZ header")
        self.nt = self.at32(0x3C)
        if self.data[self.nt:self.nt + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        fh = self.nt + 4
        self.machine, count, _, _, _, opt_size, self.characteristics = struct.unpack_from("<HHIIIHH", self.data, fh)
        self.opt = fh + FILE_HEADER_SIZE
        self.magic = self.at16(self.opt)
        self.dll_characteristics = self.at16(self.opt + 70)
        self.size_of_headers = self.at32(self.opt + 60)
        self.checksum_at = self.opt + 64
        self.dirs = [struct.unpack_from("<II", self.data, self.directory_at(i)) for i in range(self.at32(self.opt + 92))]
        self.section_table = self.opt + opt_size
        self.sections = []
        for i in range(count):
            h = self.section_table + SECTION_HEADER_SIZE * i
            vsize, va, raw_size, raw = struct.unpack_from("<IIII", self.data, h + 8)
            name = bytes(self.data[h:h + 8]).rstrip(b"\0").decode("ascii", "replace")
            self.sections.append(Section(name, va, max(vsize, raw_size), raw, self.at32(h + 36), h))

    # Fields at file offsets.
    def at16(self, offset):
        return struct.unpack_from("<H", self.data, offset)[0]

    def at32(self, offset):
        return struct.unpack_from("<I", self.data, offset)[0]

    def put32(self, offset, value):
        struct.pack_into("<I", self.data, offset, value)

    def directory_at(self, i):
        """The file offset of data directory i."""
        return self.opt + 96 + 8 * i

    # Fields at relative virtual addresses.
    def section_of(self, rva):
        return next((s for s in self.sections if s.va <= rva < s.va + s.extent), None)

    def off(self, rva):
        s = self.section_of(rva)
        if s is None:
            raise ValueError("RVA %#x in no section" % rva)
        return s.raw + rva - s.va

    def u16(self, rva):
        return self.at16(self.off(rva))

    def u32(self, rva):
        return self.at32(self.off(rva))

    def cstr(self, rva):
        o = self.off(rva)
        return bytes(self.data[o:self.data.index(0, o)])

    def descriptors(self, rva=None):
        """The file offset of each import descriptor, up to the one whose
        name and FirstThunk are both 0; from the import directory, or from
        rva when given."""
        at = self.off(self.dirs[1][0] if rva is None else rva)
        while True:
            _, _, _, name, first = struct.unpack_from("<IIIII", self.data, at)
            if name == 0 and first == 0:
                return
            yield at
            at += DESCRIPTOR_SIZE
