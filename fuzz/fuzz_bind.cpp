// The PE reader and the binder on any bytes: every input is refused with a
// FormatError or binds; unbind after bind gives the input back; the bound
// image reads back with every slot at its old RVA, holding the same lookup
// entry, and each slot names the DLL it should: the DLL its route gave
// (mirelo.dll, or its bridge unless --direct) for the bound names, its own
// DLL for the rest; binding the result again changes nothing. The same
// input mapped as a loader maps it and bound in memory (as `run` does,
// with its table at an RVA that wraps below the image) routes every slot
// as the bound file does.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>

#include "bind.h"
#include "guarded.h"
#include "image.h"
#include "mapped.h"
#include "record.h"
#include "names.h"
#include "routing.h"
#include "unbind.h"

namespace {

struct Slot {
  std::string dll;
  std::uint32_t value;
};

std::map<std::uint32_t, Slot> Slots(const pe::Image& img) {
  std::map<std::uint32_t, Slot> slots;
  for (const pe::ImportDescriptor& d : img.imports)
    for (const pe::ImportThunk& t : d.thunks) slots.emplace(t.slot_rva, Slot{std::string(d.dll), t.value});
  return slots;
}

// The image as a loader maps it: the headers, then each section's file
// data at its RVA; the rest zeros.
pe::Bytes Mapped(const pe::Image& img, const pe::Bytes& file) {
  pe::Bytes mapped(img.SizeOfImage, 0);
  std::copy_n(file.begin(), std::min<std::size_t>({img.SizeOfHeaders, file.size(), mapped.size()}), mapped.begin());
  for (const pe::Section& s : img.sections) {
    const std::uint64_t n = std::min<std::uint64_t>(s.SizeOfRawData, s.Extent());
    if (s.VirtualAddress >= mapped.size()) continue;
    std::copy_n(file.begin() + s.PointerToRawData, std::min<std::uint64_t>(n, mapped.size() - s.VirtualAddress),
                mapped.begin() + s.VirtualAddress);
  }
  return mapped;
}

std::uint32_t Le32(const pe::Bytes& b, std::uint64_t at) {
  std::uint32_t v = 0;
  for (std::uint64_t i = 0; i < 4; ++i) v |= std::uint32_t{b[at + i]} << (8 * i);
  return v;
}

// The slots that the table at `rva` names, read as the loader reads it:
// each RVA in the table's range from the table, the rest from the image.
std::map<std::uint32_t, Slot> TableSlots(const pe::Bytes& image, const pe::Bytes& table, std::uint32_t rva) {
  const auto u32 = [&](std::uint32_t at) {
    const std::uint32_t in = at - rva;
    return in < table.size() ? Le32(table, in) : Le32(image, at);
  };
  const auto str = [&](std::uint32_t at) {
    std::string s;
    for (;; ++at) {
      const std::uint32_t in = at - rva;
      const char c = static_cast<char>(in < table.size() ? table[in] : image[at]);
      if (c == '\0') return s;
      s += c;
    }
  };
  std::map<std::uint32_t, Slot> slots;
  for (std::uint32_t d = rva;; d += 20) {
    const std::uint32_t oft = u32(d), name = u32(d + 12), first = u32(d + 16);
    if (name == 0 && first == 0) break;
    for (std::uint32_t i = 0;; ++i) {
      const std::uint32_t v = u32((oft != 0 ? oft : first) + 4 * i);
      if (v == 0) break;
      slots.emplace(first + 4 * i, Slot{str(name), v});
    }
  }
  return slots;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const pe::Bytes file(data, data + size);
  // The last byte picks the names (all, or all but three), the routes
  // (through the bridge, or --direct) and whether a program gets the code
  // page's resource tree.
  const bool some = size > 0 && (data[size - 1] & 1) != 0;
  const bool direct = size > 0 && (data[size - 1] & 2) != 0;
  const std::vector<std::string> names =
      some ? served::SelectNames({}, {"CompareStringA", "CharUpperA", "GetLocaleInfoA"}, direct)
           : served::SelectNames({}, {}, direct);
  const served::Targets targets =
      size > 0 && (data[size - 1] & 4) != 0 ? served::TargetsUnder("C:\\m") : served::Targets{};
  const bool code_page = size > 0 && (data[size - 1] & 8) != 0;
  const pe::Routes routes = served::Routed(names, direct, targets);
  pe::Image img;
  try {
    img = pe::ReadImage(file);
  } catch (const pe::FormatError&) {
    return 0;
  }
  pe::BindResult r;
  try {
    r = pe::Bind(file, routes, true, code_page);
  } catch (const pe::FormatError&) {
    return 0;
  }
  // An image aligned below a page has its new section at file offset =
  // RVA, past SizeOfImage: a small input may bind to a file of up to 2 GiB,
  // written in blocks by the tool, but assembled whole here.
  if (r.size() > (std::uint64_t{64} << 20)) return 0;
  const pe::Bytes bound = r.Assemble();
  MFUZZ_CHECK(bound.size() == r.size());
  if (r.rebound) {
    // The input was a bind result: what counts is its original.
    img = pe::ReadImage(pe::Unbind(file).Assemble());
  } else {
    MFUZZ_CHECK(pe::Unbind(bound).Assemble() == file);
  }
  const pe::Image out = pe::ReadImage(bound);
  MFUZZ_CHECK(pe::IsBoundByMirelo(out, bound));
  const std::map<std::uint32_t, Slot> before = Slots(img), after = Slots(out);
  // A DLL loaded first brings one slot of its own, in the new section.
  MFUZZ_CHECK(before.size() + routes.load_first.size() == after.size());
  for (const auto& [rva, slot] : after)
    MFUZZ_CHECK(before.count(rva) != 0 || (slot.dll == targets.mirelo && slot.value == (0x80000000u | 3u)));
  std::map<std::uint32_t, std::string> bound_slots;
  for (const pe::ImportUse& u : r.bound) bound_slots[u.slot_rva] = std::string(u.to);
  for (const auto& [rva, slot] : before) {
    const auto it = after.find(rva);
    MFUZZ_CHECK(it != after.end());
    MFUZZ_CHECK(it->second.value == slot.value);
    const auto to = bound_slots.find(rva);
    MFUZZ_CHECK(to != bound_slots.end() ? it->second.dll == to->second : it->second.dll == slot.dll);
    MFUZZ_CHECK(to == bound_slots.end() || !direct || to->second == targets.mirelo);
  }
  MFUZZ_CHECK(pe::Bind(bound, routes, true, code_page).Assemble() == bound);
  // Where a program got the code page's tree, the resource directory
  // names it.
  if (r.code_page)
    MFUZZ_CHECK(out.Dir(pe::kDirResource).Size != 0 &&
                out.Dir(pe::kDirResource).VirtualAddress != img.Dir(pe::kDirResource).VirtualAddress);

  if (r.rebound || img.SizeOfImage > (std::uint32_t{64} << 20)) return 0;
  try {
    const pe::MappedImage mapped = pe::ReadMapped(Mapped(img, file));
    const pe::MappedBind in_memory(mapped, routes);
    MFUZZ_CHECK(in_memory.bound().size() == r.bound.size());
    const std::uint32_t rva = 0u - 0x10000u;  // below the image
    const pe::Bytes table = in_memory.Table(rva);
    MFUZZ_CHECK(table.size() == in_memory.table_size());
    pe::Bytes image = mapped.as_file;
    for (const pe::HeaderWrite& w : in_memory.HeaderWrites(rva))
      std::copy(w.bytes.begin(), w.bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(w.offset));
    MFUZZ_CHECK(Le32(image, img.DirOffset(pe::kDirImport)) == rva);
    const std::map<std::uint32_t, Slot> slots = TableSlots(image, table, rva);
    MFUZZ_CHECK(slots.size() == after.size());  // a loaded-first slot stands in each one's own table
    for (const auto& [at, slot] : before) {
      const auto it = slots.find(at);
      MFUZZ_CHECK(it != slots.end() && it->second.dll == after.at(at).dll && it->second.value == slot.value);
    }
  } catch (const pe::FormatError&) {
    // Only what the loader does not map is lost in memory.
    const bool cut = img.SizeOfHeaders > img.SizeOfImage ||
                     std::any_of(img.sections.begin(), img.sections.end(), [&](const pe::Section& s) {
                       return std::uint64_t{s.VirtualAddress} + s.Extent() > img.SizeOfImage;
                     });
    MFUZZ_CHECK(cut);
  }
  return 0;
}
