// Reading PE32 images from untrusted bytes, a step per part of the format:
// headers, section table, directories, imports, overlay. Each step checks
// what it reads before the next one trusts it.
#include "image.h"

#include <algorithm>
#include <string>
#include <vector>

#include "image_directories.h"

namespace pe {
namespace {

bool IsPowerOfTwo(std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// Whether the file's first two bytes are the MS-DOS header's "MZ".
bool StartsWithMz(const Reader& r) { return r.size() >= 2 && r.U8(0, "MZ") == 'M' && r.U8(1, "MZ") == 'Z'; }

// The MS-DOS header, the signature and the file header.
void ReadFileHeader(const Reader& r, Image& img) {
  if (r.size() < kDosHeaderSize || !StartsWithMz(r)) Refuse("not a PE file: no MZ header");
  img.e_lfanew = r.U32(kOffsetOfLfanew, "e_lfanew");
  const std::uint64_t nt = img.e_lfanew;
  if (nt + kSignatureSize + file_header::kSize > r.size())
    Refuse("e_lfanew " + Hex(nt) + " points past the end of the file");
  if (r.U32(nt, "PE signature") != kPeSignature) Refuse("not a PE file: no PE signature at e_lfanew " + Hex(nt));
  const std::uint64_t fh = nt + kSignatureSize;
  img.file_header_offset = fh;
  img.Machine = r.U16(fh + file_header::kMachine, "Machine");
  img.NumberOfSections = r.U16(fh + file_header::kNumberOfSections, "NumberOfSections");
  img.TimeDateStamp = r.U32(fh + file_header::kTimeDateStamp, "TimeDateStamp");
  img.SizeOfOptionalHeader = r.U16(fh + file_header::kSizeOfOptionalHeader, "SizeOfOptionalHeader");
  img.Characteristics = r.U16(fh + file_header::kCharacteristics, "Characteristics");
  img.optional_header_offset = fh + file_header::kSize;
}

// The PE32 optional header and its data directories.
void ReadOptionalHeader(const Reader& r, Image& img) {
  const std::uint64_t oh = img.optional_header_offset;
  const std::uint16_t magic = r.U16(oh + optional_header::kMagic, "optional header Magic");
  if (magic == kMagicPe32Plus) Refuse("64-bit host (PE32+); mirelo.dll is 32-bit");
  if (magic != kMagicPe32) Refuse("optional header Magic " + Hex(magic) + " is not PE32");
  if (img.Machine != kMachineI386) Refuse("Machine " + Hex(img.Machine) + " is not i386; mirelo.dll is 32-bit x86");
  if (img.SizeOfOptionalHeader < optional_header::kDataDirectory)
    Refuse("SizeOfOptionalHeader " + Hex(img.SizeOfOptionalHeader) + " is too small for PE32");
  r.Check(oh, img.SizeOfOptionalHeader, "optional header");
  img.AddressOfEntryPoint = r.U32(oh + optional_header::kAddressOfEntryPoint, "AddressOfEntryPoint");
  img.SectionAlignment = r.U32(oh + optional_header::kSectionAlignment, "SectionAlignment");
  img.FileAlignment = r.U32(oh + optional_header::kFileAlignment, "FileAlignment");
  img.SizeOfImage = r.U32(oh + optional_header::kSizeOfImage, "SizeOfImage");
  img.SizeOfHeaders = r.U32(oh + optional_header::kSizeOfHeaders, "SizeOfHeaders");
  img.CheckSum = r.U32(oh + optional_header::kCheckSum, "CheckSum");
  img.NumberOfRvaAndSizes = r.U32(oh + optional_header::kNumberOfRvaAndSizes, "NumberOfRvaAndSizes");
  if (!IsPowerOfTwo(img.FileAlignment) || img.FileAlignment > 0x10000u)
    Refuse("FileAlignment " + Hex(img.FileAlignment) + " is not a power of two up to 64 KiB");
  if (!IsPowerOfTwo(img.SectionAlignment) || img.SectionAlignment < img.FileAlignment)
    Refuse("SectionAlignment " + Hex(img.SectionAlignment) + " is not a power of two at least FileAlignment");
  const std::uint32_t ndirs = std::min<std::uint32_t>(img.NumberOfRvaAndSizes, kDirCount);
  if (optional_header::kDataDirectory + std::uint64_t{ndirs} * data_directory::kEntrySize > img.SizeOfOptionalHeader)
    Refuse("NumberOfRvaAndSizes " + std::to_string(img.NumberOfRvaAndSizes) + " does not fit SizeOfOptionalHeader");
  for (std::uint32_t i = 0; i < ndirs; ++i) {
    img.dirs[i].VirtualAddress = r.U32(img.DirOffset(i) + data_directory::kVirtualAddress, "data directory");
    img.dirs[i].Size = r.U32(img.DirOffset(i) + data_directory::kSize, "data directory");
  }
}

// The section table, where no two sections may share memory.
void ReadSections(const Reader& r, Image& img) {
  if (img.NumberOfSections == 0) Refuse("NumberOfSections is 0");
  if (img.NumberOfSections > kMaxSections)
    Refuse("NumberOfSections " + std::to_string(img.NumberOfSections) + " exceeds the loader's limit of " +
           std::to_string(kMaxSections));
  // (section_table_offset is set with the headers.)
  // cppcheck-suppress redundantAssignment ; cppcheck 2.10 misreads the const initializer
  const std::uint64_t table_end =
      img.section_table_offset + std::uint64_t{img.NumberOfSections} * section_header::kSize;
  if (table_end > r.size())
    Refuse("section table at " + Hex(img.section_table_offset) + " (" + std::to_string(img.NumberOfSections) +
           " sections) runs past the end of the file");
  if (img.SizeOfHeaders < table_end || img.SizeOfHeaders > r.size())
    Refuse("SizeOfHeaders " + Hex(img.SizeOfHeaders) + " does not hold the section table or passes the file's end");
  img.sections.reserve(img.NumberOfSections);
  for (std::uint32_t i = 0; i < img.NumberOfSections; ++i) {
    const Section s = ReadSectionHeader(r, img.section_table_offset, i);
    const auto which = [&] { return "section " + std::to_string(i) + " (" + s.Name + ")"; };
    if (s.SizeOfRawData != 0 && std::uint64_t{s.PointerToRawData} + s.SizeOfRawData > r.size())
      Refuse(which() + " raw data " + Hex(s.PointerToRawData) + "+" + Hex(s.SizeOfRawData) +
             " runs past the end of the file");
    if (std::uint64_t{s.VirtualAddress} + s.Extent() > 0xFFFFFFFFull)
      Refuse(which() + " VirtualAddress " + Hex(s.VirtualAddress) + " plus its size passes 4 GiB");
    if (s.VirtualAddress < img.SizeOfHeaders && s.Extent() != 0)
      Refuse(which() + " VirtualAddress " + Hex(s.VirtualAddress) + " lies inside the headers");
    // Below a page, the loader maps the file as it lies: a section's data
    // must stand at the file offset that equals its RVA.
    if (img.SectionAlignment < kPageSize && s.SizeOfRawData != 0 && s.PointerToRawData != s.VirtualAddress)
      Refuse(which() + " raw data at " + Hex(s.PointerToRawData) + " is not at its RVA " + Hex(s.VirtualAddress) +
             ", as SectionAlignment " + Hex(img.SectionAlignment) + " below a page needs");
    img.sections.push_back(s);
  }
  // A section that maps nothing shares nothing, wherever it stands (it is
  // left out, so that the order of sections at one address cannot decide).
  std::vector<const Section*> order;
  for (const Section& s : img.sections)
    if (s.Extent() != 0) order.push_back(&s);
  std::stable_sort(order.begin(), order.end(),
                   [](const Section* a, const Section* b) { return a->VirtualAddress < b->VirtualAddress; });
  for (std::size_t i = 1; i < order.size(); ++i)
    if (std::uint64_t{order[i - 1]->VirtualAddress} + order[i - 1]->Extent() > order[i]->VirtualAddress)
      Refuse("sections " + order[i - 1]->Name + " and " + order[i]->Name + " overlap at RVA " +
             Hex(order[i]->VirtualAddress));
  // Raw data may overlap, as some linkers size it: the loader maps each
  // section from its own range, and nothing here writes into them.
}

// Bytes past the end of the last section's raw data.
void FindOverlay(Image& img) {
  std::uint64_t raw_end = img.SizeOfHeaders;
  for (const Section& s : img.sections)
    if (s.SizeOfRawData != 0)
      raw_end = std::max<std::uint64_t>(raw_end, std::uint64_t{s.PointerToRawData} + s.SizeOfRawData);
  img.overlay_offset = raw_end;
  img.overlay_size = img.file_size - raw_end;
}

}  // namespace

Section ReadSectionHeader(const Reader& r, std::uint64_t table, std::uint32_t i) {
  // cppcheck-suppress redundantAssignment ; cppcheck 2.10 misreads the const initializer
  const std::uint64_t h = table + std::uint64_t{i} * section_header::kSize;
  Section s;
  s.header_offset = h;
  for (std::uint64_t k = 0; k < section_header::kNameSize; ++k) {
    const char c = static_cast<char>(r.U8(h + section_header::kName + k, "section name"));
    if (c == '\0') break;
    s.Name += c;
  }
  s.VirtualSize = r.U32(h + section_header::kVirtualSize, "section VirtualSize");
  s.VirtualAddress = r.U32(h + section_header::kVirtualAddress, "section VirtualAddress");
  s.SizeOfRawData = r.U32(h + section_header::kSizeOfRawData, "section SizeOfRawData");
  s.file_data = s.SizeOfRawData;
  s.PointerToRawData = r.U32(h + section_header::kPointerToRawData, "section PointerToRawData");
  s.Characteristics = r.U32(h + section_header::kCharacteristics, "section Characteristics");
  return s;
}

bool MayResolveAtRunTime(const Image& image) {
  // A packer's stub imports what it needs to load the program (loading,
  // memory, exit) and one or two names of each other DLL, to have it
  // mapped; the program's own imports it finds through GetProcAddress.
  constexpr std::size_t kFewPerDll = 8;
  bool get_proc_address = false;
  for (const ImportDescriptor& d : image.imports) {
    if (d.thunks.size() > kFewPerDll) return false;
    for (const ImportThunk& t : d.thunks) get_proc_address = get_proc_address || t.name == "GetProcAddress";
  }
  if (!get_proc_address) return false;
  // What it unpacks fills memory that the file does not hold: the entry
  // point's section, or the sections together, hold at most half their
  // memory size in file data (a stub that unpacks in place, or one that
  // unpacks into an empty section before its own).
  const auto small = [](std::uint64_t data, std::uint64_t memory) { return 2 * data <= memory; };
  std::uint64_t data = 0, memory = 0;
  bool entry_small = false;
  for (const Section& s : image.sections) {
    const std::uint32_t size = std::max(s.VirtualSize, s.file_data);
    data += std::min(s.file_data, size);
    memory += size;
    if (image.AddressOfEntryPoint >= s.VirtualAddress && image.AddressOfEntryPoint - s.VirtualAddress < size)
      entry_small = small(s.file_data, size);
  }
  return entry_small || small(data, memory);
}

std::string_view ExportName(const Image& image, View file) {
  const DataDirectory& dir = image.Dir(kDirExport);
  if (image.NumberOfRvaAndSizes == 0 || dir.VirtualAddress == 0) return {};  // the export directory comes first
  try {
    const Reader r(file);
    const FileSpan at = RvaToFile(image, dir.VirtualAddress, export_directory::kSize, "export directory");
    const std::uint32_t name_rva = r.U32(at.offset + export_directory::kName, "export name");
    const FileSpan name = RvaToFile(image, name_rva, 1, "export name");
    return r.CString(name.offset, name.limit, "export name");
  } catch (const FormatError&) {
    return {};
  }
}

Image ReadImageHeaders(View file) {
  const Reader r(file);
  Image img;
  img.file_size = file.size;
  ReadFileHeader(r, img);
  ReadOptionalHeader(r, img);
  img.section_table_offset = img.optional_header_offset + img.SizeOfOptionalHeader;
  return img;
}

Shape ShapeOf(View file) {
  const Reader r(file);
  try {
    if (r.size() < kDosHeaderSize || !StartsWithMz(r)) return Shape::kNotPe;
    const std::uint64_t nt = r.U32(kOffsetOfLfanew, "e_lfanew");
    if (r.U32(nt, "PE signature") != kPeSignature) return Shape::kNotPe;
    const std::uint64_t magic = nt + kSignatureSize + file_header::kSize + optional_header::kMagic;
    return r.U16(magic, "optional header Magic") == kMagicPe32Plus ? Shape::kPe64 : Shape::kPe32;
  } catch (const FormatError&) {
    return Shape::kNotPe;  // its headers run past its end
  }
}

bool HeadRefused(View head) {
  const Reader r(head);
  if (head.size < 2) return false;
  if (!StartsWithMz(r)) return true;
  if (head.size < kDosHeaderSize) return false;
  // Each check of the headers reads no further than the optional header
  // (its magic at least): with those bytes here, a longer file fails the
  // same check.
  const std::uint64_t nt = r.U32(kOffsetOfLfanew, "e_lfanew");
  const std::uint64_t oh = nt + kSignatureSize + file_header::kSize;
  if (head.size < oh) return false;
  if (r.U32(nt, "PE signature") != kPeSignature) return true;
  const std::uint16_t optional_size = r.U16(nt + kSignatureSize + file_header::kSizeOfOptionalHeader, "SizeOfOptionalHeader");
  if (head.size < oh + std::max<std::uint64_t>(optional_size, sizeof(std::uint16_t))) return false;
  try {
    ReadImageHeaders(head);
    return false;
  } catch (const FormatError&) {
    return true;
  }
}

Image ReadImage(View file) {
  Image img = ReadImageHeaders(file);
  const Reader r(file);
  ReadSections(r, img);
  CheckDirectories(r, img);
  ReadImports(r, img);
  FindOverlay(img);
  return img;
}

}  // namespace pe
