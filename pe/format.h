// The PE32 format: where each field stands, how large each structure is,
// and the constants that this code reads or writes, under the format's own
// names. Offsets are from the start of their structure.
#pragma once

#include <cstdint>

namespace pe {

// MS-DOS header: "MZ", and at e_lfanew the file offset of the PE signature.
constexpr std::uint32_t kDosHeaderSize = 64;
constexpr std::uint32_t kOffsetOfLfanew = 0x3C;
constexpr std::uint32_t kPeSignature = 0x00004550;  // "PE\0\0"
constexpr std::uint32_t kSignatureSize = 4;

// COFF file header, right after the signature.
namespace file_header {
constexpr std::uint32_t kMachine = 0;
constexpr std::uint32_t kNumberOfSections = 2;
constexpr std::uint32_t kTimeDateStamp = 4;
constexpr std::uint32_t kSizeOfOptionalHeader = 16;
constexpr std::uint32_t kCharacteristics = 18;
constexpr std::uint32_t kSize = 20;
}  // namespace file_header
constexpr std::uint16_t kMachineI386 = 0x14C;
constexpr std::uint16_t kFileDll = 0x2000;  // IMAGE_FILE_DLL

// Optional header, PE32 form, right after the file header.
namespace optional_header {
constexpr std::uint32_t kMagic = 0;
constexpr std::uint32_t kAddressOfEntryPoint = 16;
constexpr std::uint32_t kSectionAlignment = 32;
constexpr std::uint32_t kFileAlignment = 36;
constexpr std::uint32_t kSizeOfImage = 56;
constexpr std::uint32_t kSizeOfHeaders = 60;
constexpr std::uint32_t kCheckSum = 64;
constexpr std::uint32_t kNumberOfRvaAndSizes = 92;
constexpr std::uint32_t kDataDirectory = 96;  // the directories, 8 bytes each
}  // namespace optional_header
constexpr std::uint16_t kMagicPe32 = 0x10B;
constexpr std::uint16_t kMagicPe32Plus = 0x20B;

// One data directory entry: an RVA (a file offset for certificates) and a size.
namespace data_directory {
constexpr std::uint32_t kVirtualAddress = 0;
constexpr std::uint32_t kSize = 4;
constexpr std::uint32_t kEntrySize = 8;
}  // namespace data_directory
namespace export_directory {
constexpr std::uint32_t kName = 12;  // RVA of the DLL's own name
constexpr std::uint32_t kSize = 40;
}  // namespace export_directory
enum DirectoryIndex : unsigned {
  kDirExport = 0,
  kDirImport = 1,
  kDirResource = 2,
  kDirSecurity = 4,  // certificate table; its address is a file offset
  kDirBaseReloc = 5,
  kDirBoundImport = 11,
  kDirIat = 12,
  kDirCount = 16,
};

// Section header, in the table after the optional header.
namespace section_header {
constexpr std::uint32_t kName = 0;
constexpr std::uint32_t kNameSize = 8;
constexpr std::uint32_t kVirtualSize = 8;
constexpr std::uint32_t kVirtualAddress = 12;
constexpr std::uint32_t kSizeOfRawData = 16;
constexpr std::uint32_t kPointerToRawData = 20;
constexpr std::uint32_t kCharacteristics = 36;
constexpr std::uint32_t kSize = 40;
}  // namespace section_header
constexpr std::uint32_t kScnInitializedData = 0x00000040;  // IMAGE_SCN_CNT_INITIALIZED_DATA
constexpr std::uint32_t kScnMemRead = 0x40000000;          // IMAGE_SCN_MEM_READ
constexpr std::uint32_t kScnMemWrite = 0x80000000;         // IMAGE_SCN_MEM_WRITE

// Import descriptor, in a list ended by one of zeros.
namespace import_descriptor {
constexpr std::uint32_t kOriginalFirstThunk = 0;
constexpr std::uint32_t kTimeDateStamp = 4;
constexpr std::uint32_t kForwarderChain = 8;
constexpr std::uint32_t kName = 12;
constexpr std::uint32_t kFirstThunk = 16;
constexpr std::uint32_t kSize = 20;
}  // namespace import_descriptor

// Lookup table and IAT entries (PE32): a hint/name RVA, or an ordinal.
constexpr std::uint32_t kThunkSize = 4;
constexpr std::uint32_t kOrdinalFlag32 = 0x80000000;  // IMAGE_ORDINAL_FLAG32
constexpr std::uint32_t kHintSize = 2;                // before the name of a hint/name entry

// The loader's limits and units.
constexpr std::uint32_t kMaxSections = 96;
constexpr std::uint32_t kPageSize = 0x1000;  // below it, sections lie in the file at their RVAs
constexpr std::uint64_t kMaxImage = 0x7FFFFFFFull;  // the largest image, and file, that binding writes

// `v` rounded up to a multiple of `a`, as the format aligns sizes and places.
constexpr std::uint64_t AlignUp(std::uint64_t v, std::uint64_t a) { return (v + a - 1) / a * a; }

}  // namespace pe
