// Reading PE32 images from untrusted bytes.
#include "image.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <unordered_map>
#include <utility>

namespace pe {
namespace {

constexpr std::uint64_t kMaxName = 4096;                // longest DLL or import name taken
constexpr std::uint64_t kMaxThunks = std::uint64_t{1} << 20;  // all descriptors together
constexpr std::uint32_t kOrdinalFlag = 0x80000000u;

[[noreturn]] void Refuse(const std::string& why) { throw FormatError(why); }

// The part of a section that the loader maps: its virtual size, or its raw
// size when the virtual size is not given.
std::uint64_t Extent(const Section& s) { return s.VirtualSize != 0 ? s.VirtualSize : s.SizeOfRawData; }

void ReadSections(const Reader& r, Image& img) {
  img.sections.reserve(img.NumberOfSections);
  for (std::uint32_t i = 0; i < img.NumberOfSections; ++i) {
    // cppcheck-suppress redundantAssignment ; cppcheck 2.10 misreads the const initializer
    const std::uint64_t h = img.section_table_offset + std::uint64_t{i} * field::kSectionHeaderSize;
    Section s;
    s.header_offset = h;
    for (std::uint64_t k = 0; k < 8; ++k) {
      const char c = static_cast<char>(r.U8(h + k, "section name"));
      if (c == '\0') break;
      s.Name += c;
    }
    s.VirtualSize = r.U32(h + 8, "section VirtualSize");
    s.VirtualAddress = r.U32(h + 12, "section VirtualAddress");
    s.SizeOfRawData = r.U32(h + 16, "section SizeOfRawData");
    s.PointerToRawData = r.U32(h + 20, "section PointerToRawData");
    s.Characteristics = r.U32(h + 36, "section Characteristics");
    const std::string which = "section " + std::to_string(i) + " (" + s.Name + ")";
    if (s.SizeOfRawData != 0 && std::uint64_t{s.PointerToRawData} + s.SizeOfRawData > r.size())
      Refuse(which + " raw data " + Hex(s.PointerToRawData) + "+" + Hex(s.SizeOfRawData) +
             " runs past the end of the file");
    if (std::uint64_t{s.VirtualAddress} + Extent(s) > 0xFFFFFFFFull)
      Refuse(which + " VirtualAddress " + Hex(s.VirtualAddress) + " plus its size passes 4 GiB");
    if (s.VirtualAddress < img.SizeOfHeaders && Extent(s) != 0)
      Refuse(which + " VirtualAddress " + Hex(s.VirtualAddress) + " lies inside the headers");
    img.sections.push_back(s);
  }
  // No two sections may share memory or file bytes. A section that maps
  // nothing shares none, wherever it stands (it is left out, so that the
  // order of sections at one address cannot decide).
  std::vector<const Section*> order;
  for (const Section& s : img.sections)
    if (Extent(s) != 0) order.push_back(&s);
  std::stable_sort(order.begin(), order.end(),
                   [](const Section* a, const Section* b) { return a->VirtualAddress < b->VirtualAddress; });
  for (std::size_t i = 1; i < order.size(); ++i)
    if (std::uint64_t{order[i - 1]->VirtualAddress} + Extent(*order[i - 1]) > order[i]->VirtualAddress)
      Refuse("sections " + order[i - 1]->Name + " and " + order[i]->Name + " overlap at RVA " +
             Hex(order[i]->VirtualAddress));
  order.erase(std::remove_if(order.begin(), order.end(), [](const Section* s) { return s->SizeOfRawData == 0; }),
              order.end());
  std::stable_sort(order.begin(), order.end(),
                   [](const Section* a, const Section* b) { return a->PointerToRawData < b->PointerToRawData; });
  for (std::size_t i = 1; i < order.size(); ++i)
    if (std::uint64_t{order[i - 1]->PointerToRawData} + order[i - 1]->SizeOfRawData > order[i]->PointerToRawData)
      Refuse("sections " + order[i - 1]->Name + " and " + order[i]->Name + " overlap at file offset " +
             Hex(order[i]->PointerToRawData));
}

// What the thunks of all descriptors read: the slots still allowed, and
// the hint/name entries already read, by RVA (slots that name one entry
// share its name, which is then read once).
struct ThunkBudget {
  std::uint64_t left;
  std::uint64_t limit;  // kMaxThunks, or less when the file's size allows less
  std::unordered_map<std::uint32_t, std::pair<std::uint16_t, std::string_view>> names;
};

// `bound`: the image's binding, decided once for all its descriptors.
void ReadThunks(const Reader& r, const Image& img, bool bound, ImportDescriptor& d, ThunkBudget& budget) {
  const bool has_lookup = d.OriginalFirstThunk != 0;
  const std::uint32_t list = has_lookup ? d.OriginalFirstThunk : d.FirstThunk;
  const bool names_known = has_lookup || !bound;
  const std::string what = "thunk list of " + std::string(d.dll);
  const std::string slot_what = "IAT slot of " + std::string(d.dll);
  const FileSpan span = RvaToFile(img, list, 4, what.c_str());
  for (std::uint64_t i = 0;; ++i) {
    const std::uint64_t at = span.offset + 4 * i;
    if (at + 4 > span.limit) Refuse(what + " at RVA " + Hex(list) + " has no end");
    const std::uint32_t value = r.U32(at, what.c_str());
    if (value == 0) break;
    if (budget.left-- == 0)
      Refuse(budget.limit < kMaxThunks ? "import address tables: more than " + std::to_string(budget.limit) +
                                  " slots in all, which a file of " + Hex(r.size()) + " bytes cannot hold"
                            : "import address tables: more than " + std::to_string(kMaxThunks) +
                                  " imported functions");
    ImportThunk t;
    const std::uint64_t slot = std::uint64_t{d.FirstThunk} + 4 * i;
    if (slot + 4 > 0xFFFFFFFFull) Refuse("IAT of " + std::string(d.dll) + " at RVA " + Hex(d.FirstThunk) + " passes 4 GiB");
    t.slot_rva = static_cast<std::uint32_t>(slot);
    RvaToFile(img, t.slot_rva, 4, slot_what.c_str());
    t.value = value;
    t.names_known = names_known;
    if (!names_known) {
      // A bound slot holds an address; without a lookup table the name is lost.
    } else if ((value & kOrdinalFlag) != 0) {
      t.by_ordinal = true;
      t.ordinal = static_cast<std::uint16_t>(value & 0xFFFFu);
    } else {
      auto known = budget.names.find(value);
      if (known == budget.names.end()) {
        const FileSpan hn = RvaToFile(img, value, 2, ("hint/name entry of " + std::string(d.dll)).c_str());
        const std::uint16_t hint = r.U16(hn.offset, "import hint");
        const std::string_view name = r.CString(
            hn.offset + 2, hn.limit, ("import name of " + std::string(d.dll) + " at RVA " + Hex(value)).c_str());
        known = budget.names.emplace(value, std::make_pair(hint, name)).first;
      }
      t.hint = known->second.first;
      t.name = known->second.second;
    }
    d.thunks.push_back(t);
  }
}

void ReadImports(const Reader& r, Image& img) {
  const DataDirectory& dir = img.dirs[kDirImport];
  if (dir.VirtualAddress == 0) return;
  const FileSpan span = RvaToFile(img, dir.VirtualAddress, field::kDescriptorSize, "import directory");
  // Each slot is 4 bytes of file data of its own (two descriptors that
  // share one are refused below), so the file's size bounds the slots,
  // and with them what reading them takes.
  const std::uint64_t limit = std::min<std::uint64_t>(kMaxThunks, r.size() / 4);
  ThunkBudget budget{limit, limit, {}};
  for (std::uint64_t at = span.offset;; at += field::kDescriptorSize) {
    if (at + field::kDescriptorSize > span.limit)
      Refuse("import descriptor list at RVA " + Hex(dir.VirtualAddress) + " has no end");
    ImportDescriptor d;
    d.offset = at;
    d.OriginalFirstThunk = r.U32(at, "OriginalFirstThunk");
    d.TimeDateStamp = r.U32(at + 4, "TimeDateStamp");
    d.ForwarderChain = r.U32(at + 8, "ForwarderChain");
    d.Name = r.U32(at + 12, "import Name");
    d.FirstThunk = r.U32(at + 16, "FirstThunk");
    if (d.Name == 0 && d.FirstThunk == 0) break;
    img.imports.push_back(std::move(d));
  }
  const bool bound = img.IsBound();
  for (ImportDescriptor& d : img.imports) {
    if (d.FirstThunk == 0) Refuse("import descriptor at file offset " + Hex(d.offset) + " has no FirstThunk");
    const FileSpan name = RvaToFile(img, d.Name, 1, "DLL name");
    d.dll = r.CString(name.offset, name.limit, ("DLL name at RVA " + Hex(d.Name)).c_str());
    ReadThunks(r, img, bound, d, budget);
  }
  // Each slot is filled by one descriptor; two that share a slot leave the
  // loader's last write as the answer.
  std::vector<std::uint32_t> slots;
  for (const ImportDescriptor& d : img.imports)
    std::transform(d.thunks.begin(), d.thunks.end(), std::back_inserter(slots),
                   [](const ImportThunk& t) { return t.slot_rva; });
  std::sort(slots.begin(), slots.end());
  const auto twice = std::adjacent_find(slots.begin(), slots.end());
  if (twice != slots.end()) Refuse("IAT slot at RVA " + Hex(*twice) + " belongs to two import descriptors");
}

}  // namespace

std::string Hex(std::uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
  return buf;
}

void Reader::Check(std::uint64_t offset, std::uint64_t size, const char* what) const {
  if (offset > file_.size || size > file_.size - offset)
    Refuse(std::string(what) + " at file offset " + Hex(offset) + " runs past the end of the file (" +
           Hex(file_.size) + " bytes)");
}

std::uint8_t Reader::U8(std::uint64_t offset, const char* what) const {
  Check(offset, 1, what);
  return file_[static_cast<std::size_t>(offset)];
}

std::uint16_t Reader::U16(std::uint64_t offset, const char* what) const {
  Check(offset, 2, what);
  const auto i = static_cast<std::size_t>(offset);
  return static_cast<std::uint16_t>(file_[i] | (file_[i + 1] << 8));
}

std::uint32_t Reader::U32(std::uint64_t offset, const char* what) const {
  Check(offset, 4, what);
  const auto i = static_cast<std::size_t>(offset);
  return std::uint32_t{file_[i]} | std::uint32_t{file_[i + 1]} << 8 | std::uint32_t{file_[i + 2]} << 16 |
         std::uint32_t{file_[i + 3]} << 24;
}

std::string_view Reader::CString(std::uint64_t offset, std::uint64_t limit, const char* what) const {
  limit = std::min({limit, static_cast<std::uint64_t>(file_.size), offset + kMaxName});
  for (auto i = static_cast<std::size_t>(offset); i < limit; ++i)
    if (file_[i] == 0)
      return {reinterpret_cast<const char*>(file_.data) + offset, i - static_cast<std::size_t>(offset)};
  Refuse(std::string(what) + " has no end");
}

bool Image::IsBound() const {
  if (dirs[kDirBoundImport].VirtualAddress != 0 || dirs[kDirBoundImport].Size != 0) return true;
  return std::any_of(imports.begin(), imports.end(), [](const ImportDescriptor& d) { return d.TimeDateStamp != 0; });
}

std::uint64_t Image::DirOffset(unsigned index) const {
  return optional_header_offset + field::kDataDirectories + std::uint64_t{8} * index;
}

FileSpan RvaToFile(const Image& image, std::uint32_t rva, std::uint32_t size, const char* what) {
  const std::uint64_t end = std::uint64_t{rva} + size;
  if (end <= image.SizeOfHeaders) return {rva, std::min<std::uint64_t>(image.SizeOfHeaders, image.file_size)};
  for (const Section& s : image.sections) {
    if (rva < s.VirtualAddress || rva - s.VirtualAddress >= Extent(s)) continue;
    const std::uint64_t in_file = std::min<std::uint64_t>(s.SizeOfRawData, Extent(s));
    if (end - s.VirtualAddress > in_file)
      Refuse(std::string(what) + " at RVA " + Hex(rva) + " runs past the file data of section " + s.Name);
    return {s.PointerToRawData + std::uint64_t{rva - s.VirtualAddress}, s.PointerToRawData + in_file};
  }
  Refuse(std::string(what) + " at RVA " + Hex(rva) + " lies in no section");
}

Image ReadImage(View file) {
  const Reader r(file);
  Image img;
  img.file_size = file.size;
  if (file.size < 64 || file[0] != 'M' || file[1] != 'Z') Refuse("not a PE file: no MZ header");
  img.e_lfanew = r.U32(0x3C, "e_lfanew");
  const std::uint64_t nt = img.e_lfanew;
  if (nt + 24 > file.size) Refuse("e_lfanew " + Hex(nt) + " points past the end of the file");
  if (r.U32(nt, "PE signature") != 0x00004550u) Refuse("not a PE file: no PE signature at e_lfanew " + Hex(nt));
  const std::uint64_t fh = nt + 4;
  img.Machine = r.U16(fh, "Machine");
  img.NumberOfSections = r.U16(fh + 2, "NumberOfSections");
  img.TimeDateStamp = r.U32(fh + 4, "TimeDateStamp");
  img.SizeOfOptionalHeader = r.U16(fh + 16, "SizeOfOptionalHeader");
  img.Characteristics = r.U16(fh + 18, "Characteristics");
  const std::uint64_t oh = fh + 20;
  img.optional_header_offset = oh;
  const std::uint16_t magic = r.U16(oh, "optional header Magic");
  if (magic == 0x20B) Refuse("64-bit host (PE32+); mirelo.dll is 32-bit");
  if (magic != 0x10B) Refuse("optional header Magic " + Hex(magic) + " is not PE32");
  if (img.Machine != 0x14C) Refuse("Machine " + Hex(img.Machine) + " is not i386; mirelo.dll is 32-bit x86");
  if (img.SizeOfOptionalHeader < field::kDataDirectories)
    Refuse("SizeOfOptionalHeader " + Hex(img.SizeOfOptionalHeader) + " is too small for PE32");
  r.Check(oh, img.SizeOfOptionalHeader, "optional header");
  img.SectionAlignment = r.U32(oh + 32, "SectionAlignment");
  img.FileAlignment = r.U32(oh + 36, "FileAlignment");
  img.SizeOfImage = r.U32(oh + field::kSizeOfImage, "SizeOfImage");
  img.SizeOfHeaders = r.U32(oh + field::kSizeOfHeaders, "SizeOfHeaders");
  img.CheckSum = r.U32(oh + field::kCheckSum, "CheckSum");
  img.NumberOfRvaAndSizes = r.U32(oh + 92, "NumberOfRvaAndSizes");
  const auto is_pow2 = [](std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; };
  if (!is_pow2(img.FileAlignment) || img.FileAlignment > 0x10000u)
    Refuse("FileAlignment " + Hex(img.FileAlignment) + " is not a power of two up to 64 KiB");
  if (!is_pow2(img.SectionAlignment) || img.SectionAlignment < img.FileAlignment)
    Refuse("SectionAlignment " + Hex(img.SectionAlignment) + " is not a power of two at least FileAlignment");
  const std::uint32_t ndirs = std::min<std::uint32_t>(img.NumberOfRvaAndSizes, kDirCount);
  if (field::kDataDirectories + std::uint64_t{ndirs} * 8 > img.SizeOfOptionalHeader)
    Refuse("NumberOfRvaAndSizes " + std::to_string(img.NumberOfRvaAndSizes) + " does not fit SizeOfOptionalHeader");
  for (std::uint32_t i = 0; i < ndirs; ++i) {
    img.dirs[i].VirtualAddress = r.U32(img.DirOffset(i), "data directory");
    img.dirs[i].Size = r.U32(img.DirOffset(i) + 4, "data directory");
  }

  if (img.NumberOfSections == 0) Refuse("NumberOfSections is 0");
  if (img.NumberOfSections > kMaxSections)
    Refuse("NumberOfSections " + std::to_string(img.NumberOfSections) + " exceeds the loader's limit of " +
           std::to_string(kMaxSections));
  img.section_table_offset = oh + img.SizeOfOptionalHeader;
  const std::uint64_t table_end = img.section_table_offset + std::uint64_t{img.NumberOfSections} * field::kSectionHeaderSize;
  if (table_end > file.size)
    Refuse("section table at " + Hex(img.section_table_offset) + " (" + std::to_string(img.NumberOfSections) +
           " sections) runs past the end of the file");
  if (img.SizeOfHeaders < table_end || img.SizeOfHeaders > file.size)
    Refuse("SizeOfHeaders " + Hex(img.SizeOfHeaders) + " does not hold the section table or passes the file's end");
  ReadSections(r, img);

  // The certificate table is addressed by file offset; the others by RVA.
  const DataDirectory& cert = img.dirs[kDirSecurity];
  if (cert.Size != 0) r.Check(cert.VirtualAddress, cert.Size, "certificate table");
  const DataDirectory& bound = img.dirs[kDirBoundImport];
  if (bound.VirtualAddress != 0) RvaToFile(img, bound.VirtualAddress, bound.Size, "bound-import directory");
  const DataDirectory& reloc = img.dirs[kDirBaseReloc];
  if (reloc.VirtualAddress != 0) RvaToFile(img, reloc.VirtualAddress, reloc.Size, "relocation directory");
  ReadImports(r, img);

  std::uint64_t raw_end = img.SizeOfHeaders;
  for (const Section& s : img.sections)
    if (s.SizeOfRawData != 0) raw_end = std::max<std::uint64_t>(raw_end, std::uint64_t{s.PointerToRawData} + s.SizeOfRawData);
  img.overlay_offset = raw_end;
  img.overlay_size = file.size - raw_end;
  return img;
}

void Checksum::Add(const std::uint8_t* p, std::size_t n) {
  length_ += n;
  std::size_t i = 0;
  if (odd_ >= 0 && n > 0) {
    sum_ += static_cast<unsigned>(odd_) | unsigned{p[0]} << 8;
    odd_ = -1;
    i = 1;
  }
  // Folding the carries once at the end gives the same sum as folding
  // after every word; 64 bits hold the words of any 32-bit file.
  for (; i + 1 < n; i += 2) sum_ += p[i] | unsigned{p[i + 1]} << 8;
  if (i < n) odd_ = p[i];
}

std::uint32_t Checksum::Finish() const {
  std::uint64_t s = sum_ + (odd_ >= 0 ? static_cast<unsigned>(odd_) : 0u);
  while (s > 0xFFFFu) s = (s & 0xFFFFu) + (s >> 16);
  return static_cast<std::uint32_t>(s + length_);
}

}  // namespace pe
