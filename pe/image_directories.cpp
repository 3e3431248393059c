// What an image's data directories point at: RVAs resolved to the file,
// the directories checked, and the imports read.
#include "image_directories.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pe {

FileSpan RvaToFile(const Image& image, std::uint32_t rva, std::uint32_t size, const What& what) {
  const std::uint64_t end = std::uint64_t{rva} + size;
  if (end <= image.SizeOfHeaders) return {rva, std::min<std::uint64_t>(image.SizeOfHeaders, image.file_size)};
  for (const Section& s : image.sections) {
    if (rva < s.VirtualAddress || rva - s.VirtualAddress >= s.Extent()) continue;
    const std::uint64_t in_file = std::min<std::uint64_t>(s.SizeOfRawData, s.Extent());
    if (end - s.VirtualAddress > in_file)
      Refuse(what.str() + " at RVA " + Hex(rva) + " runs past the file data of section " + s.Name);
    return {s.PointerToRawData + std::uint64_t{rva - s.VirtualAddress}, s.PointerToRawData + in_file};
  }
  Refuse(what.str() + " at RVA " + Hex(rva) + " lies in no section");
}

bool CopyFileData(const Image& image, View file, std::uint32_t rva, std::uint8_t* out, std::uint32_t n) {
  try {
    const FileSpan span = RvaToFile(image, rva, n, "file data");
    if (n != 0) std::memcpy(out, file.data + span.offset, n);
    return true;
  } catch (const FormatError&) {
    return false;
  }
}

namespace {

// The section whose memory holds all `size` bytes at `rva`, past its file
// data; none when the bytes are file data or stand outside one section.
const Section* ReachesZeroFill(const Image& img, std::uint32_t rva, std::uint32_t size) {
  for (const Section& s : img.sections) {
    if (rva < s.VirtualAddress) continue;
    const std::uint64_t from = rva - s.VirtualAddress;
    if (from >= s.Extent()) continue;
    const bool in_memory = from + size <= s.Extent();
    return in_memory && from + size > std::min<std::uint64_t>(s.SizeOfRawData, s.Extent()) ? &s : nullptr;
  }
  return nullptr;
}

}  // namespace

void CheckDirectories(const Reader& r, Image& img) {
  // The certificate table is addressed by file offset; the others by RVA.
  const DataDirectory& cert = img.dirs[kDirSecurity];
  if (cert.Size != 0) r.Check(cert.VirtualAddress, cert.Size, "certificate table");
  const DataDirectory& bound = img.dirs[kDirBoundImport];
  if (bound.VirtualAddress != 0) RvaToFile(img, bound.VirtualAddress, bound.Size, "bound-import directory");
  const DataDirectory& reloc = img.dirs[kDirBaseReloc];
  if (reloc.VirtualAddress == 0) return;
  if (const Section* s = ReachesZeroFill(img, reloc.VirtualAddress, reloc.Size))
    img.notes.push_back("relocation directory at RVA " + Hex(reloc.VirtualAddress) + " lies past the file data of section " +
                        s->Name + ", where the loader reads zeros; left as it is");
  else
    RvaToFile(img, reloc.VirtualAddress, reloc.Size, "relocation directory");
}

namespace {

constexpr std::uint64_t kMaxThunks = std::uint64_t{1} << 20;  // all descriptors together

// What the thunks of all descriptors read: the slots still allowed, and
// the hint/name entries already read, by RVA (slots that name one entry
// share its name, which is then read once).
struct ThunkBudget {
  std::uint64_t left;
  std::uint64_t limit;  // kMaxThunks, or less when the file's size allows less
  std::unordered_map<std::uint32_t, std::pair<std::uint16_t, std::string_view>> names;
};

void Spend(const Reader& r, ThunkBudget& budget) {
  if (budget.left-- != 0) return;
  Refuse(budget.limit < kMaxThunks ? "import address tables: more than " + std::to_string(budget.limit) +
                                         " slots in all, which a file of " + Hex(r.size()) + " bytes cannot hold"
                                   : "import address tables: more than " + std::to_string(kMaxThunks) +
                                         " imported functions");
}

// `bound`: the image's binding, decided once for all its descriptors.
void ReadThunks(const Reader& r, const Image& img, bool bound, ImportDescriptor& d, ThunkBudget& budget) {
  const bool has_lookup = d.OriginalFirstThunk != 0;
  const std::uint32_t list = has_lookup ? d.OriginalFirstThunk : d.FirstThunk;
  const bool names_known = has_lookup || !bound;
  const What what("thunk list", d.dll);
  const FileSpan span = RvaToFile(img, list, kThunkSize, what);
  // Room for the slots up to the list's end, within the budget, taken at
  // once: a vector that grows would hold up to twice as much.
  std::uint64_t count = 0;
  while (count < budget.left && span.offset + kThunkSize * (count + 1) <= span.limit &&
         r.U32(span.offset + kThunkSize * count, what) != 0)
    ++count;
  d.thunks.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t i = 0;; ++i) {
    const std::uint64_t at = span.offset + kThunkSize * i;
    if (at + kThunkSize > span.limit) Refuse(what.str() + " at RVA " + Hex(list) + " has no end");
    const std::uint32_t value = r.U32(at, what);
    if (value == 0) break;
    Spend(r, budget);
    ImportThunk t;
    const std::uint64_t slot = std::uint64_t{d.FirstThunk} + kThunkSize * i;
    if (slot + kThunkSize > 0xFFFFFFFFull)
      Refuse("IAT of " + std::string(d.dll) + " at RVA " + Hex(d.FirstThunk) + " passes 4 GiB");
    t.slot_rva = static_cast<std::uint32_t>(slot);
    RvaToFile(img, t.slot_rva, kThunkSize, What("IAT slot", d.dll));
    t.value = value;
    t.names_known = names_known;
    if (!names_known) {
      // A bound slot holds an address; without a lookup table the name is lost.
    } else if ((value & kOrdinalFlag32) != 0) {
      t.by_ordinal = true;
      t.ordinal = static_cast<std::uint16_t>(value & 0xFFFFu);
    } else {
      auto known = budget.names.find(value);
      if (known == budget.names.end()) {
        const FileSpan hn = RvaToFile(img, value, kHintSize, What("hint/name entry", d.dll));
        const std::uint16_t hint = r.U16(hn.offset, "import hint");
        const std::string_view name = r.CString(hn.offset + kHintSize, hn.limit, What("import name", d.dll, value));
        known = budget.names.emplace(value, std::make_pair(hint, name)).first;
      }
      t.hint = known->second.first;
      t.name = known->second.second;
    }
    d.thunks.push_back(t);
  }
}

}  // namespace

void ReadImports(const Reader& r, Image& img) {
  const DataDirectory& dir = img.dirs[kDirImport];
  if (dir.VirtualAddress == 0) return;
  const FileSpan span = RvaToFile(img, dir.VirtualAddress, import_descriptor::kSize, "import directory");
  // Each slot is 4 bytes of file data of its own (two descriptors that
  // share one are refused below), so the file's size bounds the slots,
  // and with them what reading them takes.
  const std::uint64_t limit = std::min<std::uint64_t>(kMaxThunks, r.size() / kThunkSize);
  ThunkBudget budget{limit, limit, {}};
  for (std::uint64_t at = span.offset;; at += import_descriptor::kSize) {
    if (at + import_descriptor::kSize > span.limit)
      Refuse("import descriptor list at RVA " + Hex(dir.VirtualAddress) + " has no end");
    ImportDescriptor d;
    d.offset = at;
    d.OriginalFirstThunk = r.U32(at + import_descriptor::kOriginalFirstThunk, "OriginalFirstThunk");
    d.TimeDateStamp = r.U32(at + import_descriptor::kTimeDateStamp, "TimeDateStamp");
    d.ForwarderChain = r.U32(at + import_descriptor::kForwarderChain, "ForwarderChain");
    d.Name = r.U32(at + import_descriptor::kName, "import Name");
    d.FirstThunk = r.U32(at + import_descriptor::kFirstThunk, "FirstThunk");
    if (d.Name == 0 && d.FirstThunk == 0) break;
    img.imports.push_back(std::move(d));
  }
  const bool bound = img.IsBound();
  for (ImportDescriptor& d : img.imports) {
    if (d.FirstThunk == 0) Refuse("import descriptor at file offset " + Hex(d.offset) + " has no FirstThunk");
    const FileSpan name = RvaToFile(img, d.Name, 1, "DLL name");
    d.dll = r.CString(name.offset, name.limit, What("DLL name", d.Name));
    ReadThunks(r, img, bound, d, budget);
  }
  // Each slot is filled by one descriptor; two that share a slot leave the
  // loader's last write as the answer.
  std::vector<std::uint32_t> slots;
  slots.reserve(static_cast<std::size_t>(budget.limit - budget.left));
  for (const ImportDescriptor& d : img.imports)
    std::transform(d.thunks.begin(), d.thunks.end(), std::back_inserter(slots),
                   [](const ImportThunk& t) { return t.slot_rva; });
  std::sort(slots.begin(), slots.end());
  const auto twice = std::adjacent_find(slots.begin(), slots.end());
  if (twice != slots.end()) Refuse("IAT slot at RVA " + Hex(*twice) + " belongs to two import descriptors");
}

}  // namespace pe
