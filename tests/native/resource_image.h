// Images with resource trees, for the tests of the readers of the tree:
// laid out here by the format's published layout (not pe/'s), each both
// an image as the loader maps it and its file.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace resource_image {

inline void Put(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v, unsigned width) {
  if (b.size() < at + width) b.resize(at + width);
  for (unsigned i = 0; i < width; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline std::uint32_t Get(const std::uint8_t* b, std::size_t at, unsigned width) {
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

inline std::string Key(std::uint32_t id) { return std::to_string(id); }

// `b` as an image of its size, and as its file: SizeOfImage, and one
// section that holds all from 0x1000 on at the same RVAs.
inline std::vector<std::uint8_t> Sized(std::vector<std::uint8_t> b) {
  const auto size = static_cast<std::uint32_t>(b.size());
  Put(b, 0x98 + 56, size, 4);
  Put(b, 0x178 + 8, size - 0x1000, 4);   // VirtualSize
  Put(b, 0x178 + 16, size - 0x1000, 4);  // SizeOfRawData
  return b;
}

// An i386 program of 64 KiB or more whose tree, at RVA 0x2000, holds
// `resources`, their data from 0x8000 on. Named entries first, then ids in
// rising order. Its file is the image itself: the headers, then a section
// at 0x1000.
inline std::vector<std::uint8_t> Image(const std::vector<Resource>& resources, std::uint32_t tree_size = 0) {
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
  Put(b, 0x98 + 32, 0x1000, 4);  // SectionAlignment
  Put(b, 0x98 + 36, 0x200, 4);   // FileAlignment
  Put(b, 0x98 + 60, 0x1000, 4);  // SizeOfHeaders
  Put(b, 0x98 + 92, 16, 4);
  Put(b, 0x86, 1, 2);  // one section, its header after the optional header's 0xE0 bytes
  std::memcpy(b.data() + 0x178, ".rsrc", 5);
  Put(b, 0x178 + 12, 0x1000, 4);  // VirtualAddress
  Put(b, 0x178 + 20, 0x1000, 4);  // PointerToRawData
  if (resources.empty()) return Sized(b);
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
  Put(b, 0x98 + 96 + 16, 0x2000, 4);
  Put(b, 0x98 + 96 + 20, tree_size != 0 ? tree_size : static_cast<std::uint32_t>(t.size()), 4);
  return Sized(b);
}

}  // namespace resource_image
