// An icon group and its images, read through the file's sections as the
// loader maps them, written as an icon file.
#include "icon.h"

#include <cstring>
#include <string>
#include <vector>

#include "image_directories.h"
#include "little_endian.h"
#include "resource_walk.h"

namespace pe {
namespace {

constexpr std::uint32_t kRtIcon = 3;
constexpr std::uint32_t kRtGroupIcon = 14;
constexpr std::uint16_t kIconType = 1;  // idType of an icon, not a cursor

// The directory that a group and an icon file begin with: idReserved,
// idType, idCount. Then the group's entries (GRPICONDIRENTRY) or the
// file's (ICONDIRENTRY), alike up to the last field: bWidth, bHeight,
// bColorCount, bReserved, wPlanes, wBitCount, dwBytesInRes, then nId (2
// bytes) or dwImageOffset (4).
namespace icon_dir {
constexpr std::uint32_t kReserved = 0;
constexpr std::uint32_t kType = 2;
constexpr std::uint32_t kCount = 4;
constexpr std::uint32_t kSize = 6;
constexpr std::uint32_t kBytesInRes = 8;
constexpr std::uint32_t kLast = 12;  // nId, or dwImageOffset
constexpr std::uint32_t kGroupEntrySize = 14;
constexpr std::uint32_t kFileEntrySize = 16;
}  // namespace icon_dir

}  // namespace

Bytes ProgramIcon(const Image& img, View file) {
  const DataDirectory& tree = img.Dir(kDirResource);
  const auto read = [&img, file](std::uint32_t at, std::uint8_t* out, std::uint32_t n) {
    return CopyFileData(img, file, at, out, n);
  };
  // Whether the resource is there; a way to it that cannot be walked is refused.
  const auto find = [&](std::uint32_t type, std::uint32_t id, const std::string& what, running::ResourceData& data) {
    const running::Found found = running::FindResource(read, tree.VirtualAddress, tree.Size, type, id, data);
    if (found == running::Found::kBroken) Refuse("the resource tree cannot be read on the way to " + what);
    return found == running::Found::kFound;
  };
  running::ResourceData group;
  if (!find(kRtGroupIcon, running::kFirstEntry, "the icon group", group)) return {};
  const Reader r(file);
  const FileSpan g = RvaToFile(img, group.rva, group.size, "icon group");
  if (group.size < icon_dir::kSize) Refuse("icon group of " + std::to_string(group.size) + " bytes has no directory");
  const std::uint16_t type = r.U16(g.offset + icon_dir::kType, "icon group idType");
  const std::uint16_t count = r.U16(g.offset + icon_dir::kCount, "icon group idCount");
  if (r.U16(g.offset + icon_dir::kReserved, "icon group idReserved") != 0 || type != kIconType)
    Refuse("icon group is no icon directory (idReserved 0, idType 1)");
  if (count == 0 || count > kMaxIconImages)
    Refuse("icon group names " + std::to_string(count) + " images, not 1 to " + std::to_string(kMaxIconImages));
  if (group.size < icon_dir::kSize + std::uint64_t{count} * icon_dir::kGroupEntrySize)
    Refuse("icon group of " + std::to_string(group.size) + " bytes is shorter than its " + std::to_string(count) +
           " entries");
  // The images where the group's entries name them, and the file's size.
  std::vector<running::ResourceData> images(count);
  std::vector<FileSpan> spans;
  std::uint64_t size = icon_dir::kSize + std::uint64_t{count} * icon_dir::kFileEntrySize;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t entry = g.offset + icon_dir::kSize + std::uint64_t{i} * icon_dir::kGroupEntrySize;
    const std::uint16_t id = r.U16(entry + icon_dir::kLast, "icon group nId");
    const std::string what = "icon image " + std::to_string(id);
    if (!find(kRtIcon, id, what, images[i])) Refuse("the icon group names " + what + ", which is not there");
    if (images[i].size == 0) Refuse(what + " is empty");
    spans.push_back(RvaToFile(img, images[i].rva, images[i].size, "icon image"));
    size += images[i].size;
    if (size > kMaxIconFile)
      Refuse("icon file would pass " + std::to_string(kMaxIconFile) + " bytes, the most that is made");
  }
  Bytes out(static_cast<std::size_t>(size));
  PutLe(out, icon_dir::kReserved, 0, 2);
  PutLe(out, icon_dir::kType, kIconType, 2);
  PutLe(out, icon_dir::kCount, count, 2);
  std::uint32_t at = icon_dir::kSize + std::uint32_t{count} * icon_dir::kFileEntrySize;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t from = g.offset + icon_dir::kSize + std::uint64_t{i} * icon_dir::kGroupEntrySize;
    const std::size_t to = icon_dir::kSize + std::size_t{i} * icon_dir::kFileEntrySize;
    for (std::uint32_t k = 0; k < icon_dir::kBytesInRes; ++k) out[to + k] = r.U8(from + k, "icon group entry");
    PutLe(out, to + icon_dir::kBytesInRes, images[i].size, 4);  // what the image takes, whatever the group says
    PutLe(out, to + icon_dir::kLast, at, 4);
    std::memcpy(out.data() + at, file.data + spans[i].offset, images[i].size);
    at += images[i].size;
  }
  return out;
}

}  // namespace pe
