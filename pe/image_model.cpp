// Where a read image's fields and data stand.
#include "image_model.h"

#include <algorithm>

namespace pe {

bool Image::IsBound() const {
  if (!dirs[kDirBoundImport].empty()) return true;
  return std::any_of(imports.begin(), imports.end(), [](const ImportDescriptor& d) { return d.TimeDateStamp != 0; });
}

std::uint64_t Image::DirOffset(unsigned index) const {
  return optional_header_offset + optional_header::kDataDirectory + std::uint64_t{data_directory::kEntrySize} * index;
}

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

}  // namespace pe
