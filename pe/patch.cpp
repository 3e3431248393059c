// Writing a file as another's bytes with patches laid over them.
#include "patch.h"

#include <algorithm>

namespace pe {

void EmitPatched(View base, std::uint64_t keep, const std::vector<Patch>& patches, const Sink& sink) {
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

Bytes Collect(std::uint64_t size, const std::function<void(const Sink&)>& emit) {
  Bytes out;
  out.reserve(static_cast<std::size_t>(size));
  emit([&](const std::uint8_t* p, std::size_t n) { out.insert(out.end(), p, p + n); });
  return out;
}

}  // namespace pe
