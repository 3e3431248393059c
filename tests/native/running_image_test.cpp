// The reader of mapped images that the reach DLL and mirelo.exe share,
// held to images laid out here by the format's published offsets (not
// format.h's): a sound one is read, each hostile header is refused, and
// the descriptor limit holds on both sides of it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "running_image.h"

namespace {

namespace running = pe::running;

void Put(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v, unsigned width) {
  for (unsigned i = 0; i < width; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A mapped image of `size` bytes: MZ, e_lfanew 0x80, an i386 PE32 program
// whose import directory (the second data directory) names `imports`.
std::vector<std::uint8_t> Image(std::uint32_t size, std::uint32_t imports) {
  std::vector<std::uint8_t> b(size);
  b[0] = 'M';
  b[1] = 'Z';
  Put(b, 0x3C, 0x80, 4);
  Put(b, 0x80, 0x00004550, 4);  // "PE\0\0"
  Put(b, 0x84, 0x14C, 2);       // Machine
  Put(b, 0x94, 0xE0, 2);        // SizeOfOptionalHeader
  Put(b, 0x96, 0x0102, 2);      // Characteristics: executable, 32-bit
  Put(b, 0x98, 0x10B, 2);       // Magic
  Put(b, 0x98 + 56, size, 4);   // SizeOfImage
  Put(b, 0x98 + 92, 16, 4);     // NumberOfRvaAndSizes
  Put(b, 0x98 + 96 + 8, imports, 4);
  return b;
}

// Reads the image as the loader mapped it at `b[base]`: an RVA wraps
// modulo 2^32, and nothing outside `b` can be read.
struct Memory {
  const std::vector<std::uint8_t>& b;
  std::uint32_t base = 0;
  bool operator()(std::uint32_t rva, std::uint8_t* out, std::uint32_t n) const {
    const std::uint32_t at = base + rva;
    if (at > b.size() || b.size() - at < n) return false;
    std::memcpy(out, b.data() + at, n);
    return true;
  }
};

TEST(RunningImage, ReadsASoundImage) {
  const std::vector<std::uint8_t> b = Image(0x1000, 0x400);
  running::Headers h;
  ASSERT_TRUE(running::ReadHeaders(Memory{b}, h));
  EXPECT_EQ(h.nt, 0x80u);
  EXPECT_EQ(h.size_of_image, 0x1000u);
  EXPECT_EQ(h.directory_count, 16u);
  EXPECT_EQ(h.import_table, 0x400u);
  EXPECT_FALSE(h.IsDll());
  EXPECT_EQ(h.DirectoryAt(1), 0x98u + 96 + 8);
  EXPECT_EQ(h.DirectoryAt(11), 0x98u + 96 + 88);  // the bound imports' entry
  // The headers read end at the import directory's entry: an image that
  // ends there is whole.
  std::vector<std::uint8_t> least = Image(0x1000, 0x400);
  Put(least, 0x98 + 56, 0x80 + 136, 4);
  EXPECT_TRUE(running::ReadHeaders(Memory{least}, h));
}

TEST(RunningImage, RefusesHostileHeaders) {
  const struct {
    const char* fault;
    std::size_t at;
    std::uint32_t value;
    unsigned width;
  } cases[] = {
      {"no MZ", 0, 'M' | 'X' << 8, 2},
      {"e_lfanew inside the MS-DOS header", 0x3C, 0x20, 4},
      {"e_lfanew past the image", 0x3C, 0x1000 - 0x40, 4},
      {"e_lfanew that wraps past 4 GiB", 0x3C, 0xFFFFFFF0u, 4},
      {"no PE signature", 0x80, 0x00004551, 4},
      {"not i386", 0x84, 0x8664, 2},
      {"PE32+", 0x98, 0x20B, 2},
      {"an optional header too short for the import directory", 0x94, 0x60, 2},
      {"no import directory entry", 0x98 + 92, 1, 4},
      {"SizeOfImage a byte short of the headers read", 0x98 + 56, 0x80 + 136 - 1, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    std::vector<std::uint8_t> b = Image(0x1000, 0x400);
    Put(b, c.at, c.value, c.width);
    running::Headers h;
    EXPECT_FALSE(running::ReadHeaders(Memory{b}, h));
  }
  // Headers that cannot be read are no image: a page of nothing.
  std::vector<std::uint8_t> b = Image(0x1000, 0x400);
  b.resize(0x100);
  running::Headers h;
  EXPECT_FALSE(running::ReadHeaders(Memory{b}, h));
}

TEST(RunningImage, TellsADll) {
  std::vector<std::uint8_t> b = Image(0x1000, 0);
  Put(b, 0x96, 0x2102, 2);
  running::Headers h;
  ASSERT_TRUE(running::ReadHeaders(Memory{b}, h));
  EXPECT_TRUE(h.IsDll());
}

// `n` descriptors at 0x400, each naming a DLL and its slots, then the end.
std::vector<std::uint8_t> WithDescriptors(std::uint32_t n) {
  const std::uint32_t size = 0x400 + (n + 1) * 20;
  std::vector<std::uint8_t> b = Image(size, 0x400);
  for (std::uint32_t i = 0; i < n; ++i) {
    Put(b, 0x400 + i * 20 + 12, 0x200, 4);  // Name
    Put(b, 0x400 + i * 20 + 16, 0x300, 4);  // FirstThunk
  }
  return b;
}

TEST(RunningImage, CountsDescriptorsUpToTheLimit) {
  for (const std::uint32_t n : {0u, 1u, 7u, running::kMaxDescriptors - 1, running::kMaxDescriptors}) {
    SCOPED_TRACE(n);
    const std::vector<std::uint8_t> b = WithDescriptors(n);
    running::Headers h;
    std::uint32_t count = 99;
    ASSERT_TRUE(running::ReadHeaders(Memory{b}, h));
    ASSERT_TRUE(running::CountDescriptors(Memory{b}, h, count));
    EXPECT_EQ(count, n);
  }
  // One past the limit, and a table whose end cannot be read.
  for (const bool cut : {false, true}) {
    SCOPED_TRACE(cut);
    std::vector<std::uint8_t> b = WithDescriptors(cut ? 3 : running::kMaxDescriptors + 1);
    if (cut) b.resize(b.size() - 20);
    Put(b, 0x98 + 56, static_cast<std::uint32_t>(b.size()), 4);
    running::Headers h;
    std::uint32_t count = 0;
    ASSERT_TRUE(running::ReadHeaders(Memory{b}, h));
    EXPECT_FALSE(running::CountDescriptors(Memory{b}, h, count));
  }
}

TEST(RunningImage, ReadsATableBelowTheImage) {
  // The image at 0x1000 of memory; its table at RVA -0x800 lies at 0x800.
  std::vector<std::uint8_t> b(0x2000);
  const std::vector<std::uint8_t> image = Image(0x1000, 0xFFFFF800u);
  std::copy(image.begin(), image.end(), b.begin() + 0x1000);
  Put(b, 0x800 + 12, 0x1234, 4);
  Put(b, 0x800 + 16, 0x5678, 4);
  Put(b, 0x800, 0x9ABC, 4);
  const Memory memory{b, 0x1000};
  running::Headers h;
  running::Descriptor d;
  std::uint32_t count = 0;
  ASSERT_TRUE(running::ReadHeaders(memory, h));
  ASSERT_TRUE(running::CountDescriptors(memory, h, count));
  EXPECT_EQ(count, 1u);
  ASSERT_TRUE(running::ReadDescriptor(memory, h, 0, d));
  EXPECT_EQ(d.lookup, 0x9ABCu);
  EXPECT_EQ(d.name, 0x1234u);
  EXPECT_EQ(d.slots, 0x5678u);
}

}  // namespace
