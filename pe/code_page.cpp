// The resource tree of a bound file, read through the file's sections as
// the loader maps them.
#include "code_page.h"

#include "image_directories.h"
#include "resource_tree.h"

namespace pe {

Bytes CodePageResources(const Image& img, View file, std::uint32_t rva) {
  if (img.IsDll()) return {};
  // Bytes that are no file data of one section (or of the headers) are not
  // read: the tree and the manifest lie in file data.
  const auto read = [&img, file](std::uint32_t at, std::uint8_t* out, std::uint32_t n) {
    return CopyFileData(img, file, at, out, n);
  };
  running::Headers h;
  if (!running::ReadHeaders(read, h)) return {};
  const std::uint32_t room = running::BuildCodePageTree(read, h, rva, nullptr, 0);
  Bytes tree(room);
  const std::uint32_t size = room != 0 ? running::BuildCodePageTree(read, h, rva, tree.data(), room) : 0;
  tree.resize(size <= room ? size : 0);
  return tree;
}

}  // namespace pe
