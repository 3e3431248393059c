// The resource tree that gives a process the code page: images laid out
// here with trees written by the format's published layout (not pe/'s),
// and the tree built for each read back the same way: every resource in
// its place, and the process manifest asking for lv-LV.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "resource_image.h"
#include "resource_tree.h"

namespace {

namespace running = pe::running;
using namespace resource_image;

// What a tree at `t` holds: type/name/language -> (data RVA, size).
std::map<Path, std::pair<std::uint32_t, std::uint32_t>> Read(const std::uint8_t* t) {
  std::map<Path, std::pair<std::uint32_t, std::uint32_t>> found;
  std::function<void(std::uint32_t, Path)> walk = [&](std::uint32_t at, Path path) {
    const std::uint32_t n = Get(t, at + 12, 2) + Get(t, at + 14, 2);
    std::uint32_t last_id = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint32_t name = Get(t, at + 16 + 8 * i, 4), to = Get(t, at + 20 + 8 * i, 4);
      std::string key;
      if (name & 0x80000000u) {
        const std::uint32_t s = name & 0x7FFFFFFF;
        key = "#";
        for (std::uint32_t c = 0; c < Get(t, s, 2); ++c) key += static_cast<char>(Get(t, s + 2 + 2 * c, 2));
      } else {
        EXPECT_TRUE(i == Get(t, at + 12, 2) || name > last_id) << "ids in rising order";
        last_id = name;
        key = Key(name);
      }
      Path next = path;
      next.push_back(key);
      if (to & 0x80000000u)
        walk(to & 0x7FFFFFFF, next);
      else
        found[next] = {Get(t, to, 4), Get(t, to + 4, 4)};
    }
  };
  walk(0, {});
  return found;
}

// The tree built for `image` in the memory right after it, or none.
struct Built {
  std::vector<std::uint8_t> memory;  // the image, then the tree
  std::uint32_t at = 0;              // the tree's RVA
  std::uint32_t size = 0;
  std::string Text(std::uint32_t rva, std::uint32_t n) const {
    return std::string(reinterpret_cast<const char*>(memory.data() + rva), n);
  }
};
Built Build(const std::vector<std::uint8_t>& image) {
  const auto read = [&image](std::uint32_t rva, std::uint8_t* out, std::uint32_t n) {
    if (rva > image.size() || image.size() - rva < n) return false;
    std::memcpy(out, image.data() + rva, n);
    return true;
  };
  running::Headers h;
  EXPECT_TRUE(running::ReadHeaders(read, h));
  Built b;
  b.at = static_cast<std::uint32_t>(image.size());
  const std::uint32_t need = running::BuildCodePageTree(read, h, b.at, nullptr, 0);
  if (need == 0) return b;
  std::vector<std::uint8_t> room(need, 0xEE);
  // A room a byte short is left untouched.
  EXPECT_EQ(running::BuildCodePageTree(read, h, b.at, room.data(), need - 1), need);
  EXPECT_EQ(room, std::vector<std::uint8_t>(need, 0xEE));
  b.size = running::BuildCodePageTree(read, h, b.at, room.data(), need);
  EXPECT_LE(b.size, need);
  b.memory = image;
  b.memory.insert(b.memory.end(), room.begin(), room.end());
  return b;
}

const std::string kSetting =
    "<application xmlns=\"urn:schemas-microsoft-com:asm.v3\"><windowsSettings><activeCodePage "
    "xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">lv-LV</activeCodePage></windowsSettings>"
    "</application>";

TEST(CodePageTree, AnImageWithoutResourcesGetsAManifest) {
  const Built b = Build(Image({}));
  ASSERT_NE(b.size, 0u);
  const auto tree = Read(b.memory.data() + b.at);
  ASSERT_EQ(tree.size(), 1u);
  const auto& [path, data] = *tree.begin();
  EXPECT_EQ(path, (Path{"24", "1", "0"}));
  const std::string text = b.Text(data.first, data.second);
  EXPECT_EQ(text.find("<?xml"), 0u);
  EXPECT_NE(text.find("<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">" + kSetting +
                      "</assembly>"),
            std::string::npos)
      << text;
}

TEST(CodePageTree, EveryResourceStaysAndTheManifestIsAdded) {
  const std::vector<Resource> resources = {
      {"3", "1", 1033, "icon one"},         {"3", "2", 1033, "icon two"}, {"16", "1", 1062, "version"},
      {"#PNG", "#LOGO", 0, "a png"},        {"#PNG", "7", 0, "another"},  {"240", "5", 0, "past the manifests"},
  };
  const std::vector<std::uint8_t> image = Image(resources);
  const Built b = Build(image);
  ASSERT_NE(b.size, 0u);
  const auto before = Read(image.data() + 0x2000), after = Read(b.memory.data() + b.at);
  for (const auto& [path, data] : before) {
    SCOPED_TRACE(path[0] + "/" + path[1]);
    ASSERT_EQ(after.count(path), 1u);
    EXPECT_EQ(after.at(path), data);  // the same RVA and size: the data stays where it is
  }
  EXPECT_EQ(after.size(), before.size() + 1);
  ASSERT_EQ(after.count(Path{"24", "1", "0"}), 1u);
}

TEST(CodePageTree, TheImagesOwnManifestTakesTheSetting) {
  const std::string head = "<?xml version=\"1.0\"?>\r\n<asmv1:assembly xmlns:asmv1=\"urn:schemas-microsoft-com:asm.v1\" "
                           "manifestVersion=\"1.0\"><dependency><dependentAssembly><assemblyIdentity "
                           "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"/></dependentAssembly>"
                           "</dependency>";
  const std::string tail = "</asmv1:assembly >\r\n\0\0";
  const std::vector<Resource> resources = {
      {"24", "1", 1033, head + tail}, {"24", "2", 0, "a DLL's, left"}, {"3", "1", 0, "icon"}};
  const Built b = Build(Image(resources));
  ASSERT_NE(b.size, 0u);
  const auto after = Read(b.memory.data() + b.at);
  EXPECT_EQ(after.size(), 3u);
  const auto& [rva, size] = after.at(Path{"24", "1", "1033"});
  EXPECT_EQ(b.Text(rva, size), head + kSetting + tail);
  EXPECT_EQ(after.at(Path{"24", "2", "0"}).first, Read(Image(resources).data() + 0x2000).at(Path{"24", "2", "0"}).first);
}

TEST(CodePageTree, AManifestThatChoseItsCodePageIsLeft) {
  const std::string own = "<assembly><application><windowsSettings><activeCodePage>UTF-8</activeCodePage>"
                          "</windowsSettings></application></assembly>";
  const std::vector<std::uint8_t> image = Image({{"24", "1", 0, own}});
  const Built b = Build(image);
  ASSERT_NE(b.size, 0u);
  EXPECT_EQ(Read(b.memory.data() + b.at), Read(image.data() + 0x2000));
}

TEST(CodePageTree, ImagesThatKeepTheirCodePage) {
  const std::string utf16("<\0a\0/\0>\0", 8);
  const struct {
    const char* why;
    std::vector<std::uint8_t> image;
  } cases[] = {
      {"a manifest with no closing tag", Image({{"24", "1", 0, "<assembly>"}})},
      {"a manifest whose last tag is another", Image({{"24", "1", 0, "<assembly></assembly><x></x>"}})},
      {"a manifest in UTF-16", Image({{"24", "1", 0, utf16}})},
      {"a manifest past the size merged", Image({{"24", "1", 0, std::string(running::kMaxManifest + 1, ' ')}})},
      {"a tree past its directory's size", Image({{"3", "1", 0, "icon"}}, 40)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(Build(c.image).size, 0u);
  }
}

// An image whose root has `count` entries, ids from 25 or names that are
// all the one name of `name_units` units, each leading straight to one
// data entry: a tree whose copy takes what its entries and names take.
std::vector<std::uint8_t> Wide(std::uint32_t count, std::uint32_t name_units) {
  std::vector<std::uint8_t> b = Image({{"3", "1", 0, "icon"}});
  std::vector<std::uint8_t> t(16 + 8 * count);
  Put(t, 12, name_units != 0 ? count : 0, 2);
  Put(t, 14, name_units != 0 ? 0 : count, 2);
  const std::uint32_t name = static_cast<std::uint32_t>(t.size());
  if (name_units != 0) {
    Put(t, name, name_units, 2);
    t.resize(name + 2 + 2 * name_units, 'n');
  }
  const std::uint32_t data = static_cast<std::uint32_t>(t.size());
  t.resize(data + 16);
  Put(t, data, 0x8000, 4);
  Put(t, data + 4, 4, 4);
  for (std::uint32_t i = 0; i < count; ++i) {
    Put(t, 16 + 8 * i, name_units != 0 ? 0x80000000u | name : 25 + i, 4);
    Put(t, 16 + 8 * i + 4, data, 4);
  }
  b.resize(std::max<std::size_t>(b.size(), 0x2000 + t.size() + 0x1000));
  std::memcpy(b.data() + 0x2000, t.data(), t.size());
  Put(b, 0x98 + 96 + 20, static_cast<std::uint32_t>(t.size()), 4);
  return Sized(b);
}

TEST(CodePageTree, TheLimitsOnEachSide) {
  // Entries: the most a tree may have, and one more.
  EXPECT_NE(Build(Wide(running::kMaxResourceEntries, 0)).size, 0u);
  EXPECT_EQ(Build(Wide(running::kMaxResourceEntries + 1, 0)).size, 0u);
  // The copy's bytes: each entry's copy of a name of 32,000 units takes
  // 64,004; 65 of them fit the most that a copy may take, 66 do not.
  EXPECT_NE(Build(Wide(65, 32000)).size, 0u);
  EXPECT_EQ(Build(Wide(66, 32000)).size, 0u);
  static_assert(65 * 64020 < running::kMaxTree && 66 * 64020 > running::kMaxTree, "the case brackets the limit");
  // A manifest of the largest size that is merged (one more: refused in
  // ImagesThatKeepTheirCodePage).
  const std::string end = "</assembly>";
  const std::string largest = "<assembly>" + std::string(running::kMaxManifest - 10 - end.size(), ' ') + end;
  const Built b = Build(Image({{"24", "1", 0, largest}}));
  ASSERT_NE(b.size, 0u);
  const auto [rva, size] = Read(b.memory.data() + b.at).at(Path{"24", "1", "0"});
  EXPECT_EQ(size, running::kMaxManifest + kSetting.size());
  EXPECT_EQ(b.Text(rva, size).substr(size - end.size() - kSetting.size()), kSetting + end);
}

TEST(CodePageTree, HostileTreesAreRefused) {
  std::vector<std::uint8_t> loop = Image({{"3", "1", 0, "icon"}});
  Put(loop, 0x2000 + 20, 0x80000000u, 4);  // the icons' directory is the root again
  std::vector<std::uint8_t> wide = Image({{"3", "1", 0, "icon"}});
  Put(wide, 0x2000 + 14, 0xFFFF, 2);  // more entries than the tree holds
  std::vector<std::uint8_t> past = Image({{"3", "1", 0, "icon"}});
  Put(past, 0x2000 + 20, 0x80000000u | 0x7FFFFF00u, 4);
  for (const auto* image : {&loop, &wide, &past}) EXPECT_EQ(Build(*image).size, 0u);
}

}  // namespace
