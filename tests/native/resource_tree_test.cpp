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

#include "resource_tree.h"

namespace {

namespace running = pe::running;

void Put(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v, unsigned width) {
  if (b.size() < at + width) b.resize(at + width);
  for (unsigned i = 0; i < width; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t Get(const std::uint8_t* b, std::size_t at, unsigned width) {
  std::uint32_t v = 0;
  for (unsigned i = width; i-- != 0;) v = v << 8 | b[at + i];
  return v;
}

// A resource: its type, name and language (a name as "#TEXT"), and its data.
struct Resource {
  std::string type, name;
  std::uint32_t language;
  std::string data;
};
using Path = std::vector<std::string>;

std::string Key(std::uint32_t id) { return std::to_string(id); }

// An i386 program of 64 KiB or more whose tree, at RVA 0x2000, holds
// `resources`, their data from 0x8000 on. Named entries first, then ids in rising order.
std::vector<std::uint8_t> Image(const std::vector<Resource>& resources, std::uint32_t tree_size = 0) {
  std::vector<std::uint8_t> b(0x10000);
  b[0] = 'M';
  b[1] = 'Z';
  Put(b, 0x3C, 0x80, 4);
  Put(b, 0x80, 0x00004550, 4);
  Put(b, 0x84, 0x14C, 2);
  Put(b, 0x94, 0xE0, 2);
  Put(b, 0x96, 0x0102, 2);
  Put(b, 0x98, 0x10B, 2);
  Put(b, 0x98 + 56, 0x10000, 4);
  Put(b, 0x98 + 92, 16, 4);
  if (resources.empty()) return b;
  // type -> name -> language -> data
  std::map<std::string, std::map<std::string, std::map<std::uint32_t, std::string>>> tree;
  for (const Resource& r : resources) tree[r.type][r.name][r.language] = r.data;
  std::vector<std::uint8_t> t;
  std::uint32_t data_at = 0x8000;
  // Names sort before ids; ids by value.
  const auto order = [](const auto& level) {
    std::vector<std::string> named, ids;
    for (const auto& [k, v] : level) (k[0] == '#' ? named : ids).push_back(k);
    std::sort(ids.begin(), ids.end(), [](const std::string& a, const std::string& c) { return std::stoul(a) < std::stoul(c); });
    named.insert(named.end(), ids.begin(), ids.end());
    return named;
  };
  std::function<std::uint32_t(const std::vector<std::string>&, std::function<std::uint32_t(const std::string&)>)> dir;
  dir = [&](const std::vector<std::string>& keys, std::function<std::uint32_t(const std::string&)> target) {
    const std::uint32_t at = static_cast<std::uint32_t>(t.size());
    std::uint32_t named = 0;
    for (const std::string& k : keys) named += k[0] == '#';
    Put(t, at + 12, named, 2);
    Put(t, at + 14, static_cast<std::uint32_t>(keys.size()) - named, 2);
    t.resize(at + 16 + 8 * keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
      std::uint32_t name = 0;
      if (keys[i][0] == '#') {
        name = 0x80000000u | static_cast<std::uint32_t>(t.size());
        Put(t, t.size(), static_cast<std::uint32_t>(keys[i].size() - 1), 2);
        for (std::size_t c = 1; c < keys[i].size(); ++c) Put(t, t.size(), static_cast<unsigned char>(keys[i][c]), 2);
        t.resize((t.size() + 3) & ~std::size_t{3});
      } else {
        name = static_cast<std::uint32_t>(std::stoul(keys[i]));
      }
      Put(t, at + 16 + 8 * i, name, 4);
      Put(t, at + 16 + 8 * i + 4, target(keys[i]), 4);
    }
    return at;
  };
  dir(order(tree), [&](const std::string& type) {
    return 0x80000000u | dir(order(tree[type]), [&, type](const std::string& name) {
             std::map<std::string, int> langs;
             for (const auto& [l, d] : tree[type][name]) langs[Key(l)];
             return 0x80000000u | dir(order(langs), [&, type, name](const std::string& lang) {
                      const std::string& data = tree[type][name][static_cast<std::uint32_t>(std::stoul(lang))];
                      const std::uint32_t at = static_cast<std::uint32_t>(t.size());
                      Put(t, at, data_at, 4);
                      Put(t, at + 4, static_cast<std::uint32_t>(data.size()), 4);
                      Put(t, at + 12, 0, 4);
                      if (b.size() < data_at + data.size() + 0x1000) b.resize(data_at + data.size() + 0x1000);
                      std::memcpy(b.data() + data_at, data.data(), data.size());
                      data_at += (static_cast<std::uint32_t>(data.size()) + 15) & ~15u;
                      return at;
                    });
           });
  });
  std::memcpy(b.data() + 0x2000, t.data(), t.size());
  Put(b, 0x98 + 56, static_cast<std::uint32_t>(b.size()), 4);
  Put(b, 0x98 + 96 + 16, 0x2000, 4);
  Put(b, 0x98 + 96 + 20, tree_size != 0 ? tree_size : static_cast<std::uint32_t>(t.size()), 4);
  return b;
}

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
  Put(b, 0x98 + 56, static_cast<std::uint32_t>(b.size()), 4);
  Put(b, 0x98 + 96 + 20, static_cast<std::uint32_t>(t.size()), 4);
  return b;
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
