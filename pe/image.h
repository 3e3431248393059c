// PE32 images read from untrusted bytes. Every offset, RVA, count and size
// is checked against the file before it is used; a file that fails a check
// is refused with a FormatError that names the field or offset. Portable
// C++: no platform header, no platform call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pe {

using Bytes = std::vector<std::uint8_t>;

// The bytes of a file, held by the caller (a vector or a mapping).
struct View {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  View() = default;
  View(const std::uint8_t* d, std::size_t n) : data(d), size(n) {}
  // A vector is a view of itself.
  // cppcheck-suppress noExplicitConstructor
  View(const Bytes& b) : data(b.data()), size(b.size()) {}  // NOLINT(google-explicit-constructor)
  std::uint8_t operator[](std::size_t i) const { return data[i]; }
};

// A refused file: one line that names what is wrong.
class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Data directory indexes used here.
enum DirectoryIndex : unsigned {
  kDirImport = 1,
  kDirSecurity = 4,  // certificate table; its address is a file offset
  kDirBaseReloc = 5,
  kDirBoundImport = 11,
  kDirIat = 12,
  kDirCount = 16,
};

struct DataDirectory {
  std::uint32_t VirtualAddress = 0;
  std::uint32_t Size = 0;
};

struct Section {
  std::string Name;  // up to 8 bytes, without the padding zeros
  std::uint32_t VirtualSize = 0;
  std::uint32_t VirtualAddress = 0;
  std::uint32_t SizeOfRawData = 0;
  std::uint32_t PointerToRawData = 0;
  std::uint32_t Characteristics = 0;
  std::uint64_t header_offset = 0;  // file offset of its 40-byte header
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
  std::uint32_t SectionAlignment = 0;
  std::uint32_t FileAlignment = 0;
  std::uint32_t SizeOfImage = 0;
  std::uint32_t SizeOfHeaders = 0;
  std::uint32_t CheckSum = 0;
  std::uint32_t NumberOfRvaAndSizes = 0;  // as written; dirs holds at most 16
  DataDirectory dirs[kDirCount];
  // where the header fields stand in the file, for editing
  std::uint64_t optional_header_offset = 0;
  std::uint64_t section_table_offset = 0;

  std::vector<Section> sections;
  std::vector<ImportDescriptor> imports;
  // Bytes past the end of the last section's raw data (certificates,
  // symbols, installer payloads); overlay_size 0 when there are none.
  std::uint64_t overlay_offset = 0;
  std::uint64_t overlay_size = 0;

  bool IsDll() const { return (Characteristics & 0x2000u) != 0; }
  // Old-style or new-style binding: a bound-import directory, or an import
  // descriptor with a time stamp.
  bool IsBound() const;
  const DataDirectory& Dir(unsigned index) const { return dirs[index]; }
  // File offset of a data directory entry (VirtualAddress, then Size).
  std::uint64_t DirOffset(unsigned index) const;
};

// The loader's limit on NumberOfSections.
constexpr std::uint32_t kMaxSections = 96;

// Offsets of header fields from the start of the optional header (PE32).
namespace field {
constexpr std::uint32_t kSizeOfImage = 56;
constexpr std::uint32_t kSizeOfHeaders = 60;
constexpr std::uint32_t kCheckSum = 64;
constexpr std::uint32_t kDataDirectories = 96;
constexpr std::uint32_t kNumberOfSections = 2;  // from the file header
constexpr std::uint32_t kSectionHeaderSize = 40;
constexpr std::uint32_t kDescriptorSize = 20;
}  // namespace field

// Reads an image; throws FormatError for anything it cannot trust.
Image ReadImage(View file);

// Checked little-endian access to a file's bytes. Nothing else in pe/ does
// offset arithmetic on the raw bytes.
class Reader {
 public:
  explicit Reader(View file) : file_(file) {}
  std::uint8_t U8(std::uint64_t offset, const char* what) const;
  std::uint16_t U16(std::uint64_t offset, const char* what) const;
  std::uint32_t U32(std::uint64_t offset, const char* what) const;
  // A zero-terminated string that must end before `limit` (a file offset),
  // seen in place in the file's bytes.
  std::string_view CString(std::uint64_t offset, std::uint64_t limit, const char* what) const;
  // Throws unless [offset, offset + size) lies within the file.
  void Check(std::uint64_t offset, std::uint64_t size, const char* what) const;
  std::uint64_t size() const { return file_.size; }

 private:
  View file_;
};

// Where an RVA stands in the file: the offset, and the end of the data that
// the same section (or the headers) holds there.
struct FileSpan {
  std::uint64_t offset;
  std::uint64_t limit;
};
// Throws FormatError ("RVA 0x... (what) lies in no section") unless `size`
// bytes at `rva` are file data of one section or of the headers.
FileSpan RvaToFile(const Image& image, std::uint32_t rva, std::uint32_t size, const char* what);

// The image checksum: 16-bit sums with end-around carry over the file,
// with the CheckSum field taken as zero, plus the file's length. Fed in
// pieces of any length, in order.
class Checksum {
 public:
  void Add(const std::uint8_t* p, std::size_t n);
  std::uint32_t Finish() const;

 private:
  std::uint64_t sum_ = 0;
  std::uint64_t length_ = 0;
  int odd_ = -1;  // a byte waiting for its partner, or -1
};

std::string Hex(std::uint64_t v);

}  // namespace pe
