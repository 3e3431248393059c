// The headers and import descriptors of a 32-bit x86 image as a loader has
// mapped it, read where it runs: in this process, or in another through
// the system's reads of its memory. Every read goes through the caller's
// `read(rva, out, size)`, which says whether those bytes could be had; each
// offset that the headers give is checked against the image's size before
// it is followed. Freestanding, with no runtime and no platform header:
// the reach DLL, mirelo.exe and the native tests build it alike.
#pragma once

#include <cstdint>

#include "format.h"

namespace pe::running {

// The most import descriptors that an image may have before the one of
// zeros that ends them; an image with more is left as it is.
constexpr std::uint32_t kMaxDescriptors = 0x4000;

// The bytes read from e_lfanew: the signature, the file header and the
// optional header up to the import directory's entry.
constexpr std::uint32_t kNtBytes = kSignatureSize + file_header::kSize + optional_header::kDataDirectory +
                                   (kDirImport + 1) * data_directory::kEntrySize;

struct Headers {
  std::uint32_t nt = 0;  // e_lfanew: where the signature stands
  std::uint16_t characteristics = 0;
  std::uint32_t size_of_image = 0;
  std::uint32_t directory_count = 0;  // NumberOfRvaAndSizes
  std::uint32_t optional_size = 0;    // SizeOfOptionalHeader
  std::uint32_t import_table = 0;     // the descriptors' RVA, 0 for none
  bool IsDll() const { return (characteristics & kFileDll) != 0; }
  // The RVA of data directory `index`'s entry, which lies in the headers
  // where HasDirectory(index).
  std::uint32_t DirectoryAt(unsigned index) const {
    return nt + kSignatureSize + file_header::kSize + optional_header::kDataDirectory +
           index * data_directory::kEntrySize;
  }
  bool HasDirectory(unsigned index) const {
    return index < directory_count &&
           optional_header::kDataDirectory + (index + 1) * data_directory::kEntrySize <= optional_size;
  }
};

// An import descriptor's fields that the loader follows.
struct Descriptor {
  std::uint32_t lookup = 0;  // OriginalFirstThunk, or 0
  std::uint32_t name = 0;
  std::uint32_t slots = 0;  // FirstThunk
  bool IsEnd() const { return name == 0 && slots == 0; }
};

inline std::uint32_t Le(const std::uint8_t* p, unsigned width) {
  std::uint32_t v = 0;
  for (unsigned i = width; i-- != 0;) v = v << 8 | p[i];
  return v;
}

// The headers of the image that `read` sees, or false for what is no
// 32-bit x86 image with an import directory entry.
template <class Read>
bool ReadHeaders(Read&& read, Headers& h) {
  std::uint8_t dos[kDosHeaderSize];
  if (!read(0u, dos, kDosHeaderSize) || dos[0] != 'M' || dos[1] != 'Z') return false;
  const std::uint32_t nt = Le(dos + kOffsetOfLfanew, 4);
  std::uint8_t b[kNtBytes];
  if (nt < kDosHeaderSize || nt > kMaxImage - kNtBytes || !read(nt, b, kNtBytes)) return false;
  constexpr std::uint32_t fh = kSignatureSize, oh = fh + file_header::kSize;
  const std::uint32_t size_of_image = Le(b + oh + optional_header::kSizeOfImage, 4);
  if (Le(b, 4) != kPeSignature || Le(b + fh + file_header::kMachine, 2) != kMachineI386 ||
      Le(b + oh + optional_header::kMagic, 2) != kMagicPe32 ||
      Le(b + fh + file_header::kSizeOfOptionalHeader, 2) < kNtBytes - oh || size_of_image < nt + kNtBytes)
    return false;
  h.nt = nt;
  h.characteristics = static_cast<std::uint16_t>(Le(b + fh + file_header::kCharacteristics, 2));
  h.size_of_image = size_of_image;
  h.directory_count = Le(b + oh + optional_header::kNumberOfRvaAndSizes, 4);
  h.optional_size = Le(b + fh + file_header::kSizeOfOptionalHeader, 2);
  if (h.directory_count <= kDirImport) return false;
  h.import_table = Le(b + oh + optional_header::kDataDirectory + kDirImport * data_directory::kEntrySize, 4);
  return true;
}

// Data directory `index` of the image: its RVA and size, both 0 where the
// headers have no such entry.
template <class Read>
bool ReadDirectory(Read&& read, const Headers& h, unsigned index, std::uint32_t& rva, std::uint32_t& size) {
  rva = size = 0;
  std::uint8_t b[data_directory::kEntrySize];
  if (!h.HasDirectory(index)) return true;
  if (!read(h.DirectoryAt(index), b, data_directory::kEntrySize)) return false;
  rva = Le(b + data_directory::kVirtualAddress, 4);
  size = Le(b + data_directory::kSize, 4);
  return true;
}

// Descriptor `index` of the image's table. Its RVA is taken modulo 2^32:
// a table that a bind in memory put below the image lies there.
template <class Read>
bool ReadDescriptor(Read&& read, const Headers& h, std::uint32_t index, Descriptor& d) {
  std::uint8_t b[import_descriptor::kSize];
  if (!read(h.import_table + index * import_descriptor::kSize, b, import_descriptor::kSize)) return false;
  d.lookup = Le(b + import_descriptor::kOriginalFirstThunk, 4);
  d.name = Le(b + import_descriptor::kName, 4);
  d.slots = Le(b + import_descriptor::kFirstThunk, 4);
  return true;
}

// How many descriptors come before the end, into `count` (0 for an image
// without imports); false when one cannot be read or there are more than
// kMaxDescriptors.
template <class Read>
bool CountDescriptors(Read&& read, const Headers& h, std::uint32_t& count) {
  count = 0;
  if (h.import_table == 0) return true;
  for (Descriptor d;; ++count) {
    if (!ReadDescriptor(read, h, count, d)) return false;
    if (d.IsEnd()) return true;
    if (count == kMaxDescriptors) return false;
  }
}

}  // namespace pe::running
