// The code page's resource tree on any tree: an image whose resource
// directory names the input, at RVA 0x1000, as the loader mapped it. The
// measure bounds the tree, a tree built in that room writes nothing
// outside what it returns and is the measured size, and a room a byte
// short is left as it was.
#include <cstdint>
#include <cstring>
#include <vector>

#include "guarded.h"
#include "resource_tree.h"

namespace {

constexpr std::uint32_t kTree = 0x1000;

void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (unsigned i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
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
  Put32(image, 0x98 + 92, 16);
  Put32(image, 0x98 + 96 + 16, kTree);
  Put32(image, 0x98 + 96 + 20, static_cast<std::uint32_t>(size));
  if (size != 0) std::memcpy(image.data() + kTree, data, size);
  const auto read = [&image](std::uint32_t rva, std::uint8_t* out, std::uint32_t n) {
    if (rva > image.size() || image.size() - rva < n) return false;
    std::memcpy(out, image.data() + rva, n);
    return true;
  };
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
