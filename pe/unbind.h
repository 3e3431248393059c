// Giving back the original of a host that bind wrote, from the record in
// its last section.
#pragma once

#include <cstdint>
#include <vector>

#include "image.h"
#include "patch.h"

namespace pe {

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
  void Emit(const Sink& sink) const;
  Bytes Assemble() const;
};

// How the refusal of a file that mirelo did not bind begins.
constexpr char kNotBoundByMirelo[] = "not bound by mirelo";

// The original of a file that Bind wrote, byte for byte; `file` must
// outlive the result. Throws FormatError for a file that mirelo did not
// bind.
UnbindResult Unbind(View file);

}  // namespace pe
