// The readers of a resource tree on any tree: an image whose resource
// directory names the input, at RVA 0x1000, as the loader mapped it, and
// as its file, whose one section holds the input at the same RVA. The code
// page's tree: the measure bounds the tree, a tree built in that room
// writes nothing outside what it returns and is the measured size, and a
// room a byte short is left as it was. The program's icon: refused, none,
// or an icon file within the limits whose images lie within it.
#include <cstdint>
#include <cstring>
#include <vector>

#include "guarded.h"
#include "icon.h"
#include "image.h"
#include "resource_tree.h"

namespace {

constexpr std::uint32_t kTree = 0x1000;

void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (unsigned i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t Get(const pe::Bytes& b, std::size_t at, unsigned width) {
  std::uint32_t v = 0;
  for (unsigned i = width; i-- != 0;) v = v << 8 | b[at + i];
  return v;
}

// The icon of the image read as its file: an icon directory whose entries'
// images lie after the entries and within the file.
void CheckIcon(const std::vector<std::uint8_t>& file) {
  pe::Bytes icon;
  try {
    icon = pe::ProgramIcon(pe::ReadImage(file), file);
  } catch (const pe::FormatError&) {
    return;
  }
  if (icon.empty()) return;
  MFUZZ_CHECK(icon.size() >= 6 && icon.size() <= pe::kMaxIconFile);
  const std::uint32_t count = Get(icon, 4, 2);
  MFUZZ_CHECK(Get(icon, 0, 2) == 0 && Get(icon, 2, 2) == 1 && count >= 1 && count <= pe::kMaxIconImages);
  std::uint64_t at = 6 + 16 * std::uint64_t{count};
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t size = Get(icon, 6 + 16 * i + 8, 4), offset = Get(icon, 6 + 16 * i + 12, 4);
    MFUZZ_CHECK(offset == at && size != 0);
    at += size;
  }
  MFUZZ_CHECK(at == icon.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0x100000) return 0;
  std::vector<std::uint8_t> image(kTree + size);
  image[0] = 'M';
  image[1] = 'Z';
  Put32(image, 0x3C, 0x80);
  Put32(image, 0x80, 0x00004550);
  image[0x84] = 0x4C;  // i386
  image[0x85] = 0x01;
  image[0x94] = 0xE0;  // SizeOfOptionalHeader
  image[0x96] = 0x02;  // an executable
  Put32(image, 0x98, 0x10B);
  Put32(image, 0x98 + 56, static_cast<std::uint32_t>(image.size()));
  Put32(image, 0x98 + 32, kTree);  // SectionAlignment
  Put32(image, 0x98 + 36, 0x200);  // FileAlignment
  Put32(image, 0x98 + 60, kTree);  // SizeOfHeaders
  Put32(image, 0x98 + 92, 16);
  // One section, after the optional header's 0xE0 bytes: the input.
  image[0x86] = 1;
  Put32(image, 0x178 + 8, static_cast<std::uint32_t>(size));
  Put32(image, 0x178 + 12, kTree);
  Put32(image, 0x178 + 16, static_cast<std::uint32_t>(size));
  Put32(image, 0x178 + 20, kTree);
  Put32(image, 0x98 + 96 + 16, kTree);
  Put32(image, 0x98 + 96 + 20, static_cast<std::uint32_t>(size));
  if (size != 0) std::memcpy(image.data() + kTree, data, size);
  const auto read = [&image](std::uint32_t rva, std::uint8_t* out, std::uint32_t n) {
    if (rva > image.size() || image.size() - rva < n) return false;
    std::memcpy(out, image.data() + rva, n);
    return true;
  };
  CheckIcon(image);
  pe::running::Headers h;
  MFUZZ_CHECK(pe::running::ReadHeaders(read, h));
  const std::uint32_t rva = static_cast<std::uint32_t>(image.size());
  const std::uint32_t need = pe::running::BuildCodePageTree(read, h, rva, nullptr, 0);
  if (need == 0) return 0;
  MFUZZ_CHECK(need <= pe::running::kMaxTree + 4);
  mfuzz::Canaried<std::uint8_t> shorter(need - 1, 0xA5);
  MFUZZ_CHECK(pe::running::BuildCodePageTree(read, h, rva, shorter.data(), need - 1) == need);
  MFUZZ_CHECK(shorter.OnlyWritten(0));
  mfuzz::Canaried<std::uint8_t> room(need, 0xA5);
  const std::uint32_t built = pe::running::BuildCodePageTree(read, h, rva, room.data(), need);
  MFUZZ_CHECK(built == 0 || built == need);
  if (built == 0) return 0;
  // The root's counts are within what it was built with.
  const std::uint32_t named = room[12] | std::uint32_t{room[13]} << 8, ids = room[14] | std::uint32_t{room[15]} << 8;
  MFUZZ_CHECK(16u + 8u * (named + ids) <= built);
  return 0;
}
