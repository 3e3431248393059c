// Binding a built host's imports to mirelo.dll, and undoing it.
//
// The host's code calls through its import address table (IAT), so no slot
// moves. Each KERNEL32/USER32 descriptor that imports a name mirelo.dll
// answers is split into runs of consecutive slots; every run gets its own
// descriptor and lookup table in a new section, ".mirelo", whose
// FirstThunk is the run's first original slot. Runs of bound names name
// mirelo.dll; the others keep their DLL. The section also records every
// byte that bind changed in the original, so unbind is a plain restore.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "image.h"

namespace pe {

// The seventeen exports of mirelo.dll that the system also exports.
extern const char* const kServedNames[];
extern const std::size_t kServedCount;
bool IsServedName(std::string_view name);
// Text- and locale-sensitive system imports that mirelo.dll does not answer.
bool IsUnservedSensitiveName(std::string_view name);
// KERNEL32 or USER32, in any case, with or without ".dll".
bool IsSystemTextDll(std::string_view dll);
bool IsMireloDll(std::string_view dll);

struct ImportUse {
  std::string_view dll;   // as written, in the host's bytes
  std::string_view name;  // empty for an import by ordinal
  bool by_ordinal = false;
  std::uint16_t ordinal = 0;
  std::uint32_t slot_rva = 0;
  bool to_mirelo = false;  // the DLL is mirelo.dll already
};

struct ImportReport {
  std::vector<ImportUse> served;          // served names, from whatever DLL
  std::vector<ImportUse> system_ordinal;  // KERNEL32/USER32 imports by ordinal: never bound
  std::vector<ImportUse> unserved;        // sensitive imports that stay with the system
  std::vector<std::string> unknown_names;  // DLLs whose bound slots have no lookup table
  bool bound_by_mirelo = false;
};
ImportReport ListImports(const Image& image, View file);

// The names to bind: all seventeen, or `only`, less `except`. Throws
// std::invalid_argument naming an unknown name.
std::vector<std::string> SelectNames(const std::vector<std::string>& only, const std::vector<std::string>& except);

// One edit of the original's bytes, with what it replaced.
struct Edit {
  std::uint64_t offset = 0;
  Bytes original;
  Bytes replacement;
};

// Bytes laid over a file at `offset`, viewing storage that outlives it.
struct Patch {
  std::uint64_t offset = 0;
  View bytes;
};

// Hands base[0, keep) to `sink` in order, in blocks, with each patch laid
// over it, a later one over an earlier; untouched stretches go straight
// from `base`.
void EmitPatched(View base, std::uint64_t keep, const std::vector<Patch>& patches,
                 const std::function<void(const std::uint8_t*, std::size_t)>& sink);

// A bound host, described rather than copied: the first `keep` bytes of
// the original with `edits` applied, zeros up to `section_offset`, then
// the new section. A large host is then held once.
struct BindResult {
  std::vector<ImportUse> bound;
  std::vector<ImportUse> left_by_ordinal;
  bool signature_removed = false;
  bool rebound = false;  // the input was bound by mirelo; bound again from its original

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
  void Emit(const std::function<void(const std::uint8_t*, std::size_t)>& sink) const;
  Bytes Assemble() const;
};

// Binds `names` (served names) of a host; `file` must outlive the result.
// Throws FormatError for a file it refuses, with "nothing to bind" when no
// slot matches.
BindResult Bind(View file, const std::vector<std::string>& names, bool strip_signature);

// Whether the file's last section is mirelo's record of a bind.
bool IsBoundByMirelo(const Image& image, View file);

// The original of a file that Bind wrote, described rather than copied:
// the file's first `keep` bytes with the record's saved bytes laid over
// them, then the tail the record kept. All of it views `file`.
struct UnbindResult {
  View file;
  std::uint64_t keep = 0;
  std::vector<Patch> restores;  // in the order they are laid
  View tail;

  std::uint64_t size() const { return keep + tail.size; }
  // Hands the original to `sink` in order, in blocks.
  void Emit(const std::function<void(const std::uint8_t*, std::size_t)>& sink) const;
  Bytes Assemble() const;
};

// The original of a file that Bind wrote, byte for byte; `file` must
// outlive the result. Throws FormatError for a file that mirelo did not
// bind.
UnbindResult Unbind(View file);

}  // namespace pe
