// Binding a built host's imports to another DLL, slot by slot.
//
// The host's code calls through its import address table (IAT), so no slot
// moves. Each descriptor with a slot that a route takes is split into runs
// of consecutive slots; every run gets its own descriptor and lookup table
// in a new section, ".mirelo", whose FirstThunk is the run's first original
// slot. Runs of routed slots name the DLL their route gives; the others
// keep their DLL. The section also records every byte that bind changed in
// the original (record.h), so unbind is a plain restore (unbind.h). Which
// names go where is the caller's: the routes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "image.h"
#include "patch.h"

namespace pe {

struct ImportUse {
  std::string_view dll;   // as written, in the host's bytes
  std::string_view name;  // empty for an import by ordinal
  bool by_ordinal = false;
  std::uint16_t ordinal = 0;
  std::uint32_t slot_rva = 0;
  std::string_view to;  // bound: the DLL that now serves the slot
};
ImportUse UseOf(const ImportDescriptor& d, const ImportThunk& t);

// Where the slots of a host go.
struct Routes {
  // The DLL that is to serve the slot importing `name` from `dll`, or ""
  // to leave it with `dll`. The name returned must outlive the bind.
  std::function<std::string_view(std::string_view dll, std::string_view name)> by_name;
  // Whether imports by ordinal from `dll` are of the kind routed by name:
  // they stay where they are, and are reported.
  std::function<bool(std::string_view dll)> watches_ordinals;
  // What the routes take, for "nothing to bind: the host imports none of ...".
  std::string takes;
  // DLLs that the new import table names first, each with one import by
  // ordinal into a slot of the new section (a loader skips a DLL that
  // nothing is imported from), so that the loader has them before the
  // DLLs that import them. The section is then writable.
  struct LoadFirst {
    std::string_view dll;
    std::uint16_t ordinal;
  };
  std::vector<LoadFirst> load_first;
};

// A bound host, described rather than copied: the first `keep` bytes of
// the original with `edits` applied, zeros up to `section_offset`, then
// the new section. A large host is then held once.
struct BindResult {
  std::vector<ImportUse> bound;
  std::vector<ImportUse> left_by_ordinal;
  bool signature_removed = false;
  bool rebound = false;  // the input was bound by mirelo; bound again from its original
  std::uint32_t overwritten = 0;  // bytes after the section table that were not zero (the record keeps them)

  View original;         // the input, or `unbound` when rebound
  Bytes unbound;
  std::uint64_t keep = 0;
  std::vector<Edit> edits;
  std::uint64_t section_offset = 0;
  Bytes section;

  BindResult() = default;
  BindResult(BindResult&&) = default;  // `original` may point into `unbound`: moved, never copied
  BindResult& operator=(BindResult&&) = default;
  BindResult(const BindResult&) = delete;
  BindResult& operator=(const BindResult&) = delete;

  std::uint64_t size() const { return section_offset + section.size(); }
  // Hands the bound file to `sink` in order, in blocks.
  void Emit(const Sink& sink) const;
  Bytes Assemble() const;
};

// Binds the slots that `routes` take; `file` must outlive the result. A
// file that mirelo bound is bound again from its original. Throws
// FormatError for a file it refuses, with "nothing to bind" when no slot
// is taken.
BindResult Bind(View file, const Routes& routes, bool strip_signature);

}  // namespace pe
