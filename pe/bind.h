// Binding a built host's imports to another DLL, slot by slot.
//
// The host's code calls through its import address table (IAT), so no slot
// moves. Each descriptor with a slot that a route takes is split into runs
// of consecutive slots; every run gets its own descriptor and lookup table
// in a new section, ".mirelo", whose FirstThunk is the run's first original
// slot. Runs of routed slots name the DLL their route gives; the others
// keep their DLL. The section also records every byte that bind changed in
// the original (record.h), so unbind is a plain restore (unbind.h). Which
// names go where is the caller's: the routes (routes.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image.h"
#include "patch.h"
#include "routes.h"

namespace pe {

// A bound host, described rather than copied: the first `keep` bytes of
// the original with `edits` applied, zeros up to `section_offset`, then
// the new section. A large host is then held once.
struct BindResult {
  ImportUses bound;  // into `imports`
  ImportUses left_by_ordinal;
  std::vector<ImportDescriptor> imports;  // the host's, as read
  bool signature_removed = false;
  bool rebound = false;  // the input was bound by mirelo; bound again from its original
  std::uint32_t overwritten = 0;  // bytes after the section table that were not zero (the record keeps them)
  bool code_page = false;  // the process manifest asks for the Latvian code page
  std::vector<std::string> notes;  // what reading the host noted (Image::notes)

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
// file that mirelo bound is bound again from its original. With
// `code_page`, a program also gets the Latvian code page through its
// manifest (code_page.h), where its resources can take it. Throws
// FormatError for a file it refuses, with "nothing to bind" when no slot
// is taken.
BindResult Bind(View file, const Routes& routes, bool strip_signature, bool code_page = false);

}  // namespace pe
