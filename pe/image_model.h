// A PE32 image as pe/ holds it once read: the header fields, sections and
// imports under the format's names, and where each stands in the file.
// Reading it is image.h's.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format.h"
#include "reader.h"

namespace pe {

struct DataDirectory {
  std::uint32_t VirtualAddress = 0;
  std::uint32_t Size = 0;

  // An entry of zeros: the image has no such directory.
  bool empty() const { return VirtualAddress == 0 && Size == 0; }
};

struct Section {
  std::string Name;  // up to 8 bytes, without the padding zeros
  std::uint32_t VirtualSize = 0;
  std::uint32_t VirtualAddress = 0;
  std::uint32_t SizeOfRawData = 0;
  std::uint32_t PointerToRawData = 0;
  std::uint32_t Characteristics = 0;
  std::uint64_t header_offset = 0;  // file offset of its 40-byte header
  // The file data that the section's header gives (SizeOfRawData), also
  // for a mapped image, whose reading sets SizeOfRawData to what is mapped.
  std::uint32_t file_data = 0;

  // What the loader maps: the virtual size, or the raw size when the
  // virtual size is not given.
  std::uint64_t Extent() const { return VirtualSize != 0 ? VirtualSize : SizeOfRawData; }
};

// One slot of an import address table, with what the loader puts there.
struct ImportThunk {
  std::uint32_t slot_rva = 0;  // the IAT slot the host's code calls through
  std::uint32_t value = 0;     // lookup entry: hint/name RVA or ordinal flag
  bool names_known = true;     // false: a bound slot with no lookup table
  bool by_ordinal = false;
  std::uint16_t ordinal = 0;
  std::uint16_t hint = 0;
  std::string_view name;  // in the file's bytes: slots that name one entry share it
};

struct ImportDescriptor {
  std::uint64_t offset = 0;  // file offset of its 20 bytes
  std::uint32_t OriginalFirstThunk = 0;
  std::uint32_t TimeDateStamp = 0;
  std::uint32_t ForwarderChain = 0;
  std::uint32_t Name = 0;
  std::uint32_t FirstThunk = 0;
  std::string_view dll;  // as written, in the file's bytes
  std::vector<ImportThunk> thunks;
};

struct Image {
  std::uint64_t file_size = 0;
  std::uint32_t e_lfanew = 0;
  // file header
  std::uint16_t Machine = 0;
  std::uint16_t NumberOfSections = 0;
  std::uint32_t TimeDateStamp = 0;
  std::uint16_t SizeOfOptionalHeader = 0;
  std::uint16_t Characteristics = 0;
  // optional header (PE32)
  std::uint32_t AddressOfEntryPoint = 0;
  std::uint32_t SectionAlignment = 0;
  std::uint32_t FileAlignment = 0;
  std::uint32_t SizeOfImage = 0;
  std::uint32_t SizeOfHeaders = 0;
  std::uint32_t CheckSum = 0;
  std::uint32_t NumberOfRvaAndSizes = 0;  // as written; dirs holds at most 16
  DataDirectory dirs[kDirCount];
  // where the header fields stand in the file, for editing
  std::uint64_t file_header_offset = 0;
  std::uint64_t optional_header_offset = 0;
  std::uint64_t section_table_offset = 0;

  std::vector<Section> sections;
  std::vector<ImportDescriptor> imports;
  // Bytes past the end of the last section's raw data (certificates,
  // symbols, installer payloads); overlay_size 0 when there are none.
  std::uint64_t overlay_offset = 0;
  std::uint64_t overlay_size = 0;
  // What was read but may surprise a user: one line each, without the
  // file's name (the tool prints them as notes).
  std::vector<std::string> notes;

  bool IsDll() const { return (Characteristics & kFileDll) != 0; }
  // Old-style or new-style binding: a bound-import directory, or an import
  // descriptor with a time stamp.
  bool IsBound() const {
    return !dirs[kDirBoundImport].empty() ||
           std::any_of(imports.begin(), imports.end(), [](const ImportDescriptor& d) { return d.TimeDateStamp != 0; });
  }
  const DataDirectory& Dir(unsigned index) const { return dirs[index]; }
  // File offset of a data directory entry (VirtualAddress, then Size).
  std::uint64_t DirOffset(unsigned index) const {
    return optional_header_offset + optional_header::kDataDirectory + std::uint64_t{data_directory::kEntrySize} * index;
  }
};

}  // namespace pe
