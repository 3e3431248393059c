// Rewriting a host's import table so that the served names resolve to
// mirelo.dll, and restoring the original.
#include "bind.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <numeric>
#include <stdexcept>

namespace pe {

const char* const kServedNames[] = {
    "MultiByteToWideChar", "WideCharToMultiByte", "OemToCharBuffA", "OemToCharA",   "IsCharUpperA",
    "IsCharLowerA",        "IsCharAlphaA",        "GetUserDefaultLangID",          "GetSystemDefaultLangID",
    "GetLocaleInfoA",      "CompareStringA",      "CharUpperBuffA", "CharUpperA",   "CharToOemBuffA",
    "CharToOemA",          "CharLowerBuffA",      "CharLowerA",
};
const std::size_t kServedCount = sizeof kServedNames / sizeof kServedNames[0];
static_assert(sizeof kServedNames / sizeof kServedNames[0] == 17, "every export but GetANSICharset");

namespace {

const char* const kUnservedSensitive[] = {
    // the UTF-16 and locale-name forms of the served functions
    "CompareStringW", "CompareStringEx", "GetLocaleInfoW", "GetLocaleInfoEx", "CharUpperW", "CharLowerW",
    "CharUpperBuffW", "CharLowerBuffW", "IsCharAlphaW", "IsCharUpperW", "IsCharLowerW", "CharToOemW", "OemToCharW",
    "CharToOemBuffW", "OemToCharBuffW",
    // comparison, classification and mapping
    "lstrcmpA", "lstrcmpiA", "lstrcmpW", "lstrcmpiW", "IsCharAlphaNumericA", "IsCharAlphaNumericW", "CharNextA",
    "CharPrevA", "CharNextExA", "CharPrevExA", "GetStringTypeA", "GetStringTypeW", "GetStringTypeExA",
    "GetStringTypeExW", "LCMapStringA", "LCMapStringW", "LCMapStringEx", "FoldStringA", "FoldStringW",
    "IsDBCSLeadByte", "IsDBCSLeadByteEx",
    // formats
    "GetDateFormatA", "GetDateFormatW", "GetTimeFormatA", "GetTimeFormatW", "GetNumberFormatA", "GetNumberFormatW",
    "GetCurrencyFormatA", "GetCurrencyFormatW", "EnumDateFormatsA", "EnumTimeFormatsA", "EnumCalendarInfoA",
    // code pages and locale identity
    "GetACP", "GetOEMCP", "GetCPInfo", "GetCPInfoExA", "GetCPInfoExW", "GetConsoleCP", "GetConsoleOutputCP",
    "GetUserDefaultLCID", "GetSystemDefaultLCID", "GetThreadLocale", "SetThreadLocale", "GetUserDefaultUILanguage",
    "GetSystemDefaultUILanguage", "GetUserDefaultLocaleName", "EnumSystemLocalesA", "IsValidLocale",
    "IsValidCodePage", "SetLocaleInfoA",
};

constexpr char kSectionName[] = ".mirelo";
constexpr char kMireloDll[] = "mirelo.dll";
constexpr std::uint8_t kMagic[8] = {'m', 'i', 'r', 'e', 'l', 'o', 0x1A, 0x01};
constexpr std::uint32_t kRecordHead = 28;  // magic, size, original size, kept length, patches, tail
constexpr std::uint32_t kSectionFlags = kScnInitializedData | kScnMemRead;
constexpr std::uint64_t kMaxImage = 0x7FFFFFFFull;  // the largest image, and file, that binding writes

std::string Lower(std::string_view v) {
  std::string s(v);
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool InList(const char* const* list, std::size_t n, std::string_view name) {
  return std::any_of(list, list + n, [&](const char* s) { return name == s; });
}

std::uint64_t AlignUp(std::uint64_t v, std::uint64_t a) { return (v + a - 1) / a * a; }

ImportUse Use(const ImportDescriptor& d, const ImportThunk& t) {
  ImportUse u;
  u.dll = d.dll;
  u.name = t.name;
  u.by_ordinal = t.by_ordinal;
  u.ordinal = t.ordinal;
  u.slot_rva = t.slot_rva;
  u.to_mirelo = IsMireloDll(d.dll);
  return u;
}

// Little-endian appends for the new section.
void Add32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Pad4(Bytes& b) {
  while (b.size() % 4 != 0) b.push_back(0);
}

// The edits of the original's bytes, each with what it replaced.
class Patches {
 public:
  explicit Patches(View file) : file_(file) {}
  void Set(std::uint64_t offset, Bytes replacement) {
    if (offset > file_.size || replacement.size() > file_.size - offset)
      Refuse("edit at file offset " + Hex(offset) + " passes the end of the file");
    const std::uint8_t* at = file_.data + offset;
    list_.push_back(Edit{offset, Bytes(at, at + replacement.size()), std::move(replacement)});
  }
  void Set32(std::uint64_t offset, std::uint32_t v) {
    Bytes b;
    Add32(b, v);
    Set(offset, std::move(b));
  }
  void Set16(std::uint64_t offset, std::uint16_t v) {
    Set(offset, Bytes{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)});
  }
  std::vector<Edit>& list() { return list_; }

 private:
  View file_;
  std::vector<Edit> list_;
};

// One descriptor of the new import table; lookup holds its entries.
struct NewDescriptor {
  std::uint32_t name_rva;  // 0: mirelo.dll
  std::uint32_t first_thunk;
  std::uint32_t time_date_stamp;
  std::uint32_t forwarder_chain;
  std::uint32_t original_first_thunk;  // used when lookup is empty
  std::vector<std::uint32_t> lookup;   // a lookup table of our own, or none
};

struct Plan {
  std::vector<NewDescriptor> descriptors;
  std::vector<ImportUse> bound;
  std::vector<ImportUse> left_by_ordinal;
};

Plan PlanImports(const Image& img, const std::vector<std::string>& names) {
  const bool bound = img.IsBound();
  Plan plan;
  for (const ImportDescriptor& d : img.imports) {
    if (bound && d.OriginalFirstThunk == 0)
      Refuse("bound host without an import lookup table for " + std::string(d.dll) +
             ": the names of its slots are not in the file");
    const bool system = IsSystemTextDll(d.dll);
    std::vector<bool> take(d.thunks.size(), false);
    bool any = false;
    for (std::size_t i = 0; i < d.thunks.size(); ++i) {
      const ImportThunk& t = d.thunks[i];
      if (!system) continue;
      if (t.by_ordinal) {
        plan.left_by_ordinal.push_back(Use(d, t));
        continue;
      }
      take[i] = std::find(names.begin(), names.end(), t.name) != names.end();
      if (take[i]) plan.bound.push_back(Use(d, t));
      any = any || take[i];
    }
    if (!any) {
      plan.descriptors.push_back({d.Name, d.FirstThunk, bound ? 0 : d.TimeDateStamp,
                                  bound ? 0 : d.ForwarderChain, d.OriginalFirstThunk, {}});
      continue;
    }
    // Runs of consecutive slots that go to the same DLL.
    for (std::size_t i = 0; i < d.thunks.size();) {
      std::size_t j = i;
      NewDescriptor n{take[i] ? 0 : d.Name, d.thunks[i].slot_rva, 0, 0, 0, {}};
      while (j < d.thunks.size() && take[j] == take[i]) n.lookup.push_back(d.thunks[j++].value);
      plan.descriptors.push_back(std::move(n));
      i = j;
    }
  }
  return plan;
}

// Where the new section's header goes; raises SizeOfHeaders when the first
// section leaves room, else refuses.
std::uint64_t HeaderSlot(const Image& img, Patches& patches) {
  // cppcheck-suppress redundantAssignment ; cppcheck 2.10 misreads the const initializer
  const std::uint64_t slot = img.section_table_offset + std::uint64_t{img.NumberOfSections} * section_header::kSize;
  const std::uint64_t end = slot + section_header::kSize;
  std::uint64_t first_raw = img.file_size, first_va = 0xFFFFFFFFull;
  for (const Section& s : img.sections) {
    if (s.SizeOfRawData != 0) first_raw = std::min<std::uint64_t>(first_raw, s.PointerToRawData);
    first_va = std::min<std::uint64_t>(first_va, s.VirtualAddress);
  }
  if (end > img.SizeOfHeaders) {
    const std::uint64_t raised = AlignUp(end, img.FileAlignment);
    if (raised > first_raw || raised > first_va)
      Refuse("no room for another section header: the section table ends at " + Hex(slot) +
             " and the first section starts at " + Hex(std::min(first_raw, first_va)));
    patches.Set32(img.optional_header_offset + optional_header::kSizeOfHeaders, static_cast<std::uint32_t>(raised));
  }
  if (end > img.file_size) Refuse("no room for another section header: the file ends at " + Hex(img.file_size));
  return slot;
}

// Binding edits the headers, so no import data the loader reads may lie
// there: a name or lookup entry would change under it.
void RefuseImportsInHeaders(const Image& img, std::uint64_t edited_end) {
  const std::uint64_t end = std::max<std::uint64_t>(img.SizeOfHeaders, edited_end);
  const auto check = [&](std::uint32_t rva, const std::string& what) {
    if (rva < end) Refuse(what + " at RVA " + Hex(rva) + " lies in the headers, which binding edits");
  };
  check(img.Dir(kDirImport).VirtualAddress, "import directory");
  for (const ImportDescriptor& d : img.imports) {
    check(d.Name, "DLL name of " + std::string(d.dll));
    if (d.OriginalFirstThunk != 0) check(d.OriginalFirstThunk, "lookup table of " + std::string(d.dll));
    check(d.FirstThunk, "IAT of " + std::string(d.dll));
    for (const ImportThunk& t : d.thunks)
      if (t.names_known && !t.by_ordinal) check(t.value, "import name of " + std::string(d.dll));
  }
}

// The 40 bytes of the new header must be free: zeros, or the bound-import
// directory that binding clears.
bool SlotFree(const Image& img, View file, std::uint64_t slot) {
  const DataDirectory& bound = img.Dir(kDirBoundImport);
  const std::uint64_t lo = bound.VirtualAddress;
  const std::uint64_t hi = lo == 0 ? 0 : lo + bound.Size;
  for (std::uint64_t i = slot; i < slot + section_header::kSize; ++i) {
    if (file[static_cast<std::size_t>(i)] != 0 && (i < lo || i >= hi)) return false;
  }
  return true;
}

}  // namespace

bool IsServedName(std::string_view name) { return InList(kServedNames, kServedCount, name); }

bool IsUnservedSensitiveName(std::string_view name) {
  return InList(kUnservedSensitive, sizeof kUnservedSensitive / sizeof kUnservedSensitive[0], name);
}

bool IsSystemTextDll(std::string_view dll) {
  const std::string l = Lower(dll);
  return l == "kernel32.dll" || l == "user32.dll" || l == "kernel32" || l == "user32";
}

bool IsMireloDll(std::string_view dll) {
  const std::string l = Lower(dll);
  return l == kMireloDll || l == "mirelo";
}

ImportReport ListImports(const Image& image, View file) {
  ImportReport r;
  r.bound_by_mirelo = IsBoundByMirelo(image, file);
  for (const ImportDescriptor& d : image.imports) {
    for (const ImportThunk& t : d.thunks) {
      if (!t.names_known) {
        if (r.unknown_names.empty() || r.unknown_names.back() != d.dll) r.unknown_names.emplace_back(d.dll);
      } else if (t.by_ordinal) {
        if (IsSystemTextDll(d.dll)) r.system_ordinal.push_back(Use(d, t));
      } else if (IsServedName(t.name)) {
        r.served.push_back(Use(d, t));
      } else if (IsUnservedSensitiveName(t.name) && !IsMireloDll(d.dll)) {
        r.unserved.push_back(Use(d, t));
      }
    }
  }
  return r;
}

std::vector<std::string> SelectNames(const std::vector<std::string>& only, const std::vector<std::string>& except) {
  for (const auto* list : {&only, &except}) {
    const auto bad = std::find_if_not(list->begin(), list->end(), IsServedName);
    if (bad != list->end()) throw std::invalid_argument("'" + *bad + "' is not one of the names mirelo.dll serves");
  }
  std::vector<std::string> names;
  for (std::size_t i = 0; i < kServedCount; ++i) {
    const std::string n = kServedNames[i];
    const bool wanted = only.empty() || std::find(only.begin(), only.end(), n) != only.end();
    if (wanted && std::find(except.begin(), except.end(), n) == except.end()) names.push_back(n);
  }
  return names;
}

bool IsBoundByMirelo(const Image& image, View file) {
  if (image.sections.empty()) return false;
  const Section& s = image.sections.back();
  if (s.Name != kSectionName || s.SizeOfRawData < sizeof kMagic) return false;
  if (std::uint64_t{s.PointerToRawData} + sizeof kMagic > file.size) return false;
  return std::memcmp(file.data + s.PointerToRawData, kMagic, sizeof kMagic) == 0;
}

BindResult Bind(View input, const std::vector<std::string>& names, bool strip_signature) {
  BindResult result;
  result.original = input;
  Image img = ReadImage(input);
  if (IsBoundByMirelo(img, input)) {
    result.unbound = Unbind(input).Assemble();
    result.original = View(result.unbound);
    img = ReadImage(result.original);
    result.rebound = true;
  }
  const View file = result.original;

  if (img.NumberOfRvaAndSizes <= kDirImport || img.imports.empty()) Refuse("nothing to bind: the host imports nothing");
  Plan plan = PlanImports(img, names);
  if (plan.bound.empty()) Refuse("nothing to bind: the host imports none of the chosen names from KERNEL32 or USER32");
  result.bound = plan.bound;
  result.left_by_ordinal = plan.left_by_ordinal;

  Patches patches(file);
  // A signature covers the bytes that binding changes: it goes, or the host
  // is refused.
  std::uint64_t keep = file.size;
  const DataDirectory cert = img.Dir(kDirSecurity);
  if (cert.Size != 0) {
    if (!strip_signature)
      Refuse("signed host (certificate table at file offset " + Hex(cert.VirtualAddress) +
             "): binding breaks the signature; --strip-signature removes it");
    if (cert.VirtualAddress < img.overlay_offset)
      Refuse("certificate table at file offset " + Hex(cert.VirtualAddress) + " lies inside section data");
    if (std::uint64_t{cert.VirtualAddress} + cert.Size == file.size)
      keep = cert.VirtualAddress;
    else
      patches.Set(cert.VirtualAddress, Bytes(cert.Size, 0));
    patches.Set32(img.DirOffset(kDirSecurity), 0);
    patches.Set32(img.DirOffset(kDirSecurity) + 4, 0);
    result.signature_removed = true;
  }

  if (img.NumberOfSections + 1u > kMaxSections)
    Refuse("NumberOfSections " + std::to_string(img.NumberOfSections) + ": the section that binding adds would pass " +
           "the loader's limit of " + std::to_string(kMaxSections));
  const std::uint64_t slot = HeaderSlot(img, patches);
  RefuseImportsInHeaders(img, slot + section_header::kSize);
  if (!SlotFree(img, file, slot))
    Refuse("no room for another section header: the bytes at " + Hex(slot) + " after the section table are in use");

  // Layout of the new section: record, descriptors, lookup tables, name.
  std::uint64_t va_end = AlignUp(img.SizeOfImage, img.SectionAlignment);
  for (const Section& s : img.sections)
    va_end = std::max(va_end, AlignUp(std::uint64_t{s.VirtualAddress} + (s.VirtualSize ? s.VirtualSize : s.SizeOfRawData),
                                      img.SectionAlignment));
  std::uint64_t raw = AlignUp(keep, img.FileAlignment);
  // An image aligned below a page is mapped as its file lies: each
  // section's file offset must be its RVA. Zeros fill the file up to it;
  // bytes past it (an overlay) cannot move.
  if (img.SectionAlignment < kPageSize) {
    if (raw > va_end)
      Refuse("SectionAlignment " + Hex(img.SectionAlignment) + " below a page needs the new section at file offset " +
             "= RVA, but its data would start at file offset " + Hex(raw) + " and RVA " + Hex(va_end) + " (the file's " +
             Hex(file.size - img.overlay_offset) + " bytes of overlay lie there)");
    raw = va_end;
  }

  // Every header edit but the section header itself, whose size fields
  // depend on the record's size.
  const std::uint64_t oh = img.optional_header_offset;
  patches.Set16(img.file_header_offset + file_header::kNumberOfSections,
                static_cast<std::uint16_t>(img.NumberOfSections + 1));
  const std::size_t size_of_image_patch = patches.list().size();
  patches.Set32(oh + optional_header::kSizeOfImage, 0);
  const std::size_t import_dir_patch = patches.list().size();
  patches.Set(img.DirOffset(kDirImport), Bytes(data_directory::kEntrySize, 0));
  if (img.NumberOfRvaAndSizes > kDirBoundImport &&
      (img.Dir(kDirBoundImport).VirtualAddress != 0 || img.Dir(kDirBoundImport).Size != 0))
    patches.Set(img.DirOffset(kDirBoundImport), Bytes(data_directory::kEntrySize, 0));
  const std::size_t header_patch = patches.list().size();
  patches.Set(slot, Bytes(section_header::kSize, 0));
  const std::size_t checksum_patch = patches.list().size();
  if (img.CheckSum != 0) patches.Set32(oh + optional_header::kCheckSum, 0);  // filled in last

  std::uint64_t record_size =
      std::accumulate(patches.list().begin(), patches.list().end(), std::uint64_t{kRecordHead},
                      [](std::uint64_t n, const Edit& p) { return n + 8 + AlignUp(p.original.size(), 4); });
  const std::uint64_t tail = file.size - keep;
  record_size += AlignUp(tail, 4);
  const std::uint64_t desc_at = record_size;
  std::uint64_t lookup_at = desc_at + (plan.descriptors.size() + 1) * import_descriptor::kSize;
  const std::uint64_t lookup_size =
      std::accumulate(plan.descriptors.begin(), plan.descriptors.end(), std::uint64_t{0},
                      [](std::uint64_t n, const NewDescriptor& d) { return d.lookup.empty() ? n : n + 4 * (d.lookup.size() + 1); });
  const std::uint64_t name_at = lookup_at + lookup_size;
  const std::uint64_t content = name_at + sizeof kMireloDll;
  const std::uint64_t new_size_of_image = va_end + AlignUp(content, img.SectionAlignment);
  const std::uint64_t raw_size = AlignUp(content, img.FileAlignment);
  if (new_size_of_image > kMaxImage)
    Refuse("SizeOfImage: the bound image would take " + Hex(new_size_of_image) + " bytes, past the limit of " +
           Hex(kMaxImage) + " (2 GiB)");
  if (raw + raw_size > kMaxImage)
    Refuse("the bound file would be " + Hex(raw + raw_size) + " bytes, past the limit of " + Hex(kMaxImage) +
           " (2 GiB)");
  const auto rva = [&](std::uint64_t at) { return static_cast<std::uint32_t>(va_end + at); };

  // Now the values that depend on the layout.
  std::vector<Edit>& list = patches.list();
  list[size_of_image_patch].replacement.clear();
  Add32(list[size_of_image_patch].replacement, static_cast<std::uint32_t>(new_size_of_image));
  list[import_dir_patch].replacement.clear();
  Add32(list[import_dir_patch].replacement, rva(desc_at));
  Add32(list[import_dir_patch].replacement,
        static_cast<std::uint32_t>((plan.descriptors.size() + 1) * import_descriptor::kSize));
  Bytes header(kSectionName, kSectionName + 8);
  Add32(header, static_cast<std::uint32_t>(content));     // VirtualSize
  Add32(header, static_cast<std::uint32_t>(va_end));      // VirtualAddress
  Add32(header, static_cast<std::uint32_t>(raw_size));    // SizeOfRawData
  Add32(header, static_cast<std::uint32_t>(raw));         // PointerToRawData
  header.resize(section_header::kCharacteristics, 0);     // no relocations or line numbers
  Add32(header, kSectionFlags);
  list[header_patch].replacement = header;

  Bytes section;
  section.reserve(static_cast<std::size_t>(raw_size));
  section.insert(section.end(), kMagic, kMagic + 8);
  Add32(section, static_cast<std::uint32_t>(record_size));
  Add32(section, static_cast<std::uint32_t>(file.size));
  Add32(section, static_cast<std::uint32_t>(keep));
  Add32(section, static_cast<std::uint32_t>(list.size()));
  Add32(section, static_cast<std::uint32_t>(tail));
  for (const Edit& p : list) {
    Add32(section, static_cast<std::uint32_t>(p.offset));
    Add32(section, static_cast<std::uint32_t>(p.original.size()));
    section.insert(section.end(), p.original.begin(), p.original.end());
    Pad4(section);
  }
  section.insert(section.end(), file.data + keep, file.data + file.size);
  Pad4(section);
  std::uint64_t next_lookup = lookup_at;
  Bytes lookups;
  for (const NewDescriptor& d : plan.descriptors) {
    std::uint32_t oft = d.original_first_thunk;
    if (!d.lookup.empty()) {
      oft = rva(next_lookup);
      for (std::uint32_t v : d.lookup) Add32(lookups, v);
      Add32(lookups, 0);
      next_lookup += 4 * (d.lookup.size() + 1);
    }
    Add32(section, oft);
    Add32(section, d.time_date_stamp);
    Add32(section, d.forwarder_chain);
    Add32(section, d.name_rva != 0 ? d.name_rva : rva(name_at));
    Add32(section, d.first_thunk);
  }
  section.resize(section.size() + import_descriptor::kSize, 0);
  section.insert(section.end(), lookups.begin(), lookups.end());
  section.insert(section.end(), kMireloDll, kMireloDll + sizeof kMireloDll);
  section.resize(static_cast<std::size_t>(raw_size), 0);

  result.keep = keep;
  result.section_offset = raw;
  result.section = std::move(section);
  result.edits = std::move(list);
  if (img.CheckSum != 0) {
    Checksum sum;  // over the bound file with its CheckSum field still 0
    result.Emit([&](const std::uint8_t* p, std::size_t n) { sum.Add(p, n); });
    result.edits[checksum_patch].replacement.clear();
    Add32(result.edits[checksum_patch].replacement, sum.Finish());
  }
  return result;
}

void EmitPatched(View base, std::uint64_t keep, const std::vector<Patch>& patches,
                 const std::function<void(const std::uint8_t*, std::size_t)>& sink) {
  constexpr std::uint64_t kBlock = std::uint64_t{1} << 16;
  Bytes scratch;
  std::uint64_t run = 0;  // start of the untouched bytes not yet handed on
  for (std::uint64_t at = 0; at < keep; at += kBlock) {
    const std::uint64_t end = std::min(keep, at + kBlock);
    const auto overlaps = [&](const Patch& p) { return p.offset < end && p.offset + p.bytes.size > at; };
    if (std::none_of(patches.begin(), patches.end(), overlaps)) continue;
    if (run < at) sink(base.data + run, static_cast<std::size_t>(at - run));
    run = end;
    scratch.assign(base.data + at, base.data + end);
    for (const Patch& p : patches) {
      if (!overlaps(p)) continue;
      const std::uint64_t from = std::max(at, p.offset), to = std::min(end, p.offset + p.bytes.size);
      std::copy(p.bytes.data + (from - p.offset), p.bytes.data + (to - p.offset), scratch.data() + (from - at));
    }
    sink(scratch.data(), scratch.size());
  }
  if (run < keep) sink(base.data + run, static_cast<std::size_t>(keep - run));
}

void BindResult::Emit(const std::function<void(const std::uint8_t*, std::size_t)>& sink) const {
  std::vector<Patch> patches(edits.size());
  std::transform(edits.begin(), edits.end(), patches.begin(), [](const Edit& e) { return Patch{e.offset, View(e.replacement)}; });
  EmitPatched(original, keep, patches, sink);
  const Bytes zeros(static_cast<std::size_t>(section_offset - keep), 0);  // to FileAlignment, or to the RVA below a page
  sink(zeros.data(), zeros.size());
  sink(section.data(), section.size());
}

Bytes BindResult::Assemble() const {
  Bytes out;
  out.reserve(static_cast<std::size_t>(size()));
  Emit([&](const std::uint8_t* p, std::size_t n) { out.insert(out.end(), p, p + n); });
  return out;
}

UnbindResult Unbind(View file) {
  const Image img = ReadImage(file);
  if (!IsBoundByMirelo(img, file)) Refuse("not bound by mirelo: the last section is not a .mirelo record");
  const Section& s = img.sections.back();
  const Reader r(file);
  const std::uint64_t at = s.PointerToRawData;
  const std::uint32_t record_size = r.U32(at + 8, "record size");
  const std::uint32_t original_size = r.U32(at + 12, "record original size");
  const std::uint32_t keep = r.U32(at + 16, "record kept length");
  const std::uint32_t count = r.U32(at + 20, "record patch count");
  const std::uint32_t tail = r.U32(at + 24, "record tail size");
  if (record_size > s.SizeOfRawData) Refuse("the .mirelo record (" + Hex(record_size) + " bytes) passes its section");
  const std::uint64_t end = at + record_size;
  // Below a page, bind fills the file with zeros up to the section's RVA.
  const bool padded = img.SectionAlignment < kPageSize;
  const std::uint64_t start = AlignUp(keep, img.FileAlignment);
  if (keep > at || (padded ? start > at : start != at) || std::uint64_t{keep} + tail != original_size)
    Refuse("the .mirelo record's lengths do not match the file");
  UnbindResult result;
  result.file = file;
  result.keep = keep;
  std::uint64_t p = at + kRecordHead;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (p + 8 > end) Refuse("the .mirelo record's patch list passes its end");
    const std::uint32_t offset = r.U32(p, "patch offset");
    const std::uint32_t length = r.U32(p + 4, "patch length");
    if (std::uint64_t{offset} + length > keep || p + 8 + length > end)
      Refuse("patch " + std::to_string(i) + " of the .mirelo record is out of range");
    result.restores.push_back({offset, View(file.data + p + 8, length)});
    p += 8 + AlignUp(length, 4);
  }
  // Laid last to first, so that each restores what stood before it.
  std::reverse(result.restores.begin(), result.restores.end());
  if (p + tail > end) Refuse("the .mirelo record's kept tail passes its end");
  result.tail = View(file.data + p, tail);
  return result;
}

void UnbindResult::Emit(const std::function<void(const std::uint8_t*, std::size_t)>& sink) const {
  EmitPatched(file, keep, restores, sink);
  sink(tail.data, tail.size);
}

Bytes UnbindResult::Assemble() const {
  Bytes out;
  out.reserve(static_cast<std::size_t>(size()));
  Emit([&](const std::uint8_t* p, std::size_t n) { out.insert(out.end(), p, p + n); });
  return out;
}

}  // namespace pe
