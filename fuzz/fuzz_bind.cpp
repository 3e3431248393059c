// The PE reader and the binder on any bytes: every input is refused with a
// FormatError or binds; unbind after bind gives the input back; the bound
// image reads back with every slot at its old RVA, holding the same lookup
// entry, and each slot names the DLL it should: the DLL its route gave
// (mirelo.dll, or its bridge unless --direct) for the bound names, its own
// DLL for the rest; binding the result again changes nothing.
#include <cstdint>
#include <map>
#include <string>

#include "bind.h"
#include "guarded.h"
#include "image.h"
#include "record.h"
#include "served.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const pe::Bytes file(data, data + size);
  // The last byte picks the names (all, or all but three) and the routes
  // (through the bridge, or --direct).
  const bool some = size > 0 && (data[size - 1] & 1) != 0;
  const bool direct = size > 0 && (data[size - 1] & 2) != 0;
  const std::vector<std::string> names =
      some ? mirelo_cli::SelectNames({}, {"CompareStringA", "CharUpperA", "GetLocaleInfoA"}, direct)
           : mirelo_cli::SelectNames({}, {}, direct);
  const mirelo_cli::Targets targets =
      size > 0 && (data[size - 1] & 4) != 0 ? mirelo_cli::TargetsUnder("C:\\m") : mirelo_cli::Targets{};
  const pe::Routes routes = mirelo_cli::Routed(names, direct, targets);
  pe::Image img;
  try {
    img = pe::ReadImage(file);
  } catch (const pe::FormatError&) {
    return 0;
  }
  pe::BindResult r;
  try {
    r = pe::Bind(file, routes, true);
  } catch (const pe::FormatError&) {
    return 0;
  }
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
  MFUZZ_CHECK(pe::Bind(bound, routes, true).Assemble() == bound);
  return 0;
}
