// Restoring a host that bind wrote: its kept bytes, the bytes that the
// record saved laid back over them, and the tail.
#include "unbind.h"

#include <algorithm>

#include "record.h"

namespace pe {

UnbindResult Unbind(View file) {
  const Image img = ReadImage(file);
  if (!IsBoundByMirelo(img, file)) Refuse(std::string(kNotBoundByMirelo) + ": it holds no record of a bind by mirelo, so there is nothing to undo");
  const Section& s = img.sections.back();
  const Reader r(file);
  const RecordHead head = ReadRecordHead(r, s.PointerToRawData, s.SizeOfRawData);
  // The section follows the kept bytes at the next FileAlignment; below a
  // page, bind fills the file with zeros up to the section's RVA.
  const bool padded = img.SectionAlignment < kPageSize;
  const std::uint64_t start = AlignUp(head.keep, img.FileAlignment);
  if (head.keep > head.at || (padded ? start > head.at : start != head.at) ||
      std::uint64_t{head.keep} + head.tail != head.original_size)
    Refuse("the .mirelo record's lengths do not match the file");
  RecordBody body = ReadRecordBody(r, file, head);
  UnbindResult result;
  result.file = file;
  result.keep = head.keep;
  // Laid last to first, so that each restores what stood before it.
  result.restores.assign(body.patches.rbegin(), body.patches.rend());
  result.tail = body.tail;
  return result;
}

void UnbindResult::Emit(const Sink& sink) const {
  EmitPatched(file, keep, restores, sink);
  sink(tail.data, tail.size);
}

Bytes UnbindResult::Assemble() const {
  return Collect(size(), [this](const Sink& sink) { Emit(sink); });
}

}  // namespace pe
