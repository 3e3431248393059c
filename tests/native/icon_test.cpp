// A program's icon as an icon file: programs laid out by the format's
// published layout (resource_image.h), their icon files held to files
// written here from the same layout, and broken groups and images refused
// by name, never read past.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "icon.h"
#include "image.h"
#include "resource_image.h"

namespace {

using namespace resource_image;

// A group's entry, as GRPICONDIRENTRY holds it.
struct Entry {
  std::uint8_t width, height, colors;
  std::uint16_t planes, bits;
  std::uint32_t bytes;
  std::uint16_t id;
};

std::string Le(std::uint32_t v, unsigned width) {
  std::string s;
  for (unsigned i = 0; i < width; ++i) s += static_cast<char>(v >> (8 * i));
  return s;
}

// RT_GROUP_ICON data: idReserved, idType, idCount, then the entries.
std::string Group(const std::vector<Entry>& entries, std::uint16_t reserved = 0, std::uint16_t type = 1) {
  std::string g = Le(reserved, 2) + Le(type, 2) + Le(static_cast<std::uint32_t>(entries.size()), 2);
  for (const Entry& e : entries)
    g += Le(e.width, 1) + Le(e.height, 1) + Le(e.colors, 1) + Le(0, 1) + Le(e.planes, 2) + Le(e.bits, 2) +
         Le(e.bytes, 4) + Le(e.id, 2);
  return g;
}

// The icon file of `entries` whose images are `images`: 16-byte entries,
// each with its image's offset, then the images one after another.
std::string IconFile(const std::vector<Entry>& entries, const std::vector<std::string>& images) {
  std::string f = Le(0, 2) + Le(1, 2) + Le(static_cast<std::uint32_t>(entries.size()), 2), data;
  std::uint32_t at = 6 + 16 * static_cast<std::uint32_t>(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    f += Le(e.width, 1) + Le(e.height, 1) + Le(e.colors, 1) + Le(0, 1) + Le(e.planes, 2) + Le(e.bits, 2) +
         Le(static_cast<std::uint32_t>(images[i].size()), 4) + Le(at, 4);
    at += static_cast<std::uint32_t>(images[i].size());
    data += images[i];
  }
  return f + data;
}

std::string IconOf(const std::vector<std::uint8_t>& program) {
  const pe::Bytes icon = pe::ProgramIcon(pe::ReadImage(program), program);
  return std::string(icon.begin(), icon.end());
}

// Where the data entry of the resource whose data is `data` stands.
std::size_t DataEntryOf(const std::vector<std::uint8_t>& b, const std::string& data) {
  const std::string all(b.begin(), b.end());
  const std::size_t rva = all.find(data, 0x8000);
  const std::size_t entry = all.find(Le(static_cast<std::uint32_t>(rva), 4) + Le(static_cast<std::uint32_t>(data.size()), 4), 0x2000);
  EXPECT_LT(entry, 0x8000u);
  return entry;
}

const std::string kBitmap = std::string("\x28\0\0\0", 4) + std::string(36, 'b');
const std::string kPng = "\x89PNG\r\n\x1a\n" + std::string(20, 'p');
const std::vector<Entry> kTwo = {{16, 16, 0, 1, 32, 40, 1}, {0, 0, 0, 1, 32, 28, 2}};

TEST(ProgramIcon, TheGroupAndItsImagesMakeTheFile) {
  const auto program = Image({{"14", "1", 1033, Group(kTwo)}, {"3", "1", 1033, kBitmap}, {"3", "2", 1033, kPng},
                              {"3", "3", 1033, "an image of no group"}, {"16", "1", 0, "version"}});
  EXPECT_EQ(IconOf(program), IconFile(kTwo, {kBitmap, kPng}));
}

TEST(ProgramIcon, TheFirstGroupByTheTreesOrder) {
  const std::vector<Entry> one = {{32, 32, 0, 1, 32, 40, 7}}, two = {{48, 48, 0, 1, 32, 28, 8}};
  // Named entries come first, and of its languages the first.
  EXPECT_EQ(IconOf(Image({{"14", "#MAIN", 1062, Group(two)}, {"14", "#MAIN", 1033, Group(one)},
                          {"14", "1", 0, Group(two)}, {"3", "7", 0, kBitmap}, {"3", "8", 0, kPng}})),
            IconFile(one, {kBitmap}));
  // Among ids, the lowest; an image in another language than its group's.
  EXPECT_EQ(IconOf(Image({{"14", "9", 0, Group(one)}, {"14", "2", 0, Group(two)}, {"3", "7", 0, kBitmap},
                          {"3", "8", 1062, kPng}})),
            IconFile(two, {kPng}));
}

TEST(ProgramIcon, NoGroupIsNoIcon) {
  EXPECT_EQ(IconOf(Image({})), "");
  EXPECT_EQ(IconOf(Image({{"3", "1", 0, kBitmap}, {"#ICONS", "1", 0, Group(kTwo)}})), "");
}

std::vector<std::uint8_t> Edited(std::vector<std::uint8_t> b, std::size_t at, std::uint32_t v) {
  Put(b, at, v, 4);
  return b;
}

TEST(ProgramIcon, BrokenGroupsAndImagesAreRefused) {
  const std::vector<Resource> good = {{"14", "1", 0, Group(kTwo)}, {"3", "1", 0, kBitmap}, {"3", "2", 0, kPng}};
  const auto with_group = [&](const std::string& group) {
    std::vector<Resource> r = good;
    r[0].data = group;
    return Image(r);
  };
  const auto program = Image(good);
  const struct {
    const char* why;
    std::vector<std::uint8_t> program;
    const char* words;
  } cases[] = {
      {"a group shorter than its entries", with_group(Group(kTwo).substr(0, 6 + 2 * 14 - 1)), "shorter than its 2"},
      {"a group shorter than its directory", with_group("\0\0\1"), "has no directory"},
      {"a group of no images", with_group(Group({})), "names 0 images"},
      {"a group of cursors", with_group(Group(kTwo, 0, 2)), "no icon directory"},
      {"a group whose idReserved is not 0", with_group(Group(kTwo, 1)), "no icon directory"},
      {"an id that is not there", with_group(Group({kTwo[0], {32, 32, 0, 1, 32, 9, 9}})), "icon image 9, which is not"},
      {"an image past the file", Edited(program, DataEntryOf(program, kPng) + 4, 0x7FFFFFFF), "icon image at RVA"},
      {"an image of no bytes", Edited(program, DataEntryOf(program, kPng) + 4, 0), "icon image 2 is empty"},
      {"an image before the sections", Edited(program, DataEntryOf(program, kPng), 0xFF0), "icon image at RVA"},
      {"a group past the file", Edited(program, DataEntryOf(program, Group(kTwo)), 0x7FFFFF00), "icon group at RVA"},
      // The root's entries: the images' type (3), then the groups' (14).
      {"a way to the group that leads out of the tree", Edited(program, 0x2000 + 28, 0x80FFFFF0),
       "resource tree cannot be read on the way to the icon group"},
      {"a way that leads back to the root", Edited(program, 0x2000 + 28, 0x80000000),
       "resource tree cannot be read on the way to the icon group"},
      {"a type that leads to data", Edited(program, 0x2000 + 20, 0x100),
       "resource tree cannot be read on the way to icon image 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    try {
      IconOf(c.program);
      ADD_FAILURE() << "read";
    } catch (const pe::FormatError& e) {
      EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << e.what();
    }
  }
}

TEST(ProgramIcon, TheLimitsOnEachSide) {
  // Images: the most a group may name, and one more.
  for (const std::uint32_t count : {pe::kMaxIconImages, pe::kMaxIconImages + 1}) {
    SCOPED_TRACE(count);
    std::vector<Entry> entries;
    std::vector<Resource> resources;
    for (std::uint32_t i = 1; i <= count; ++i) {
      entries.push_back({16, 16, 0, 1, 32, 40, static_cast<std::uint16_t>(i)});
      resources.push_back({"3", std::to_string(i), 0, kBitmap});
    }
    resources.push_back({"14", "1", 0, Group(entries)});
    if (count == pe::kMaxIconImages)
      EXPECT_EQ(IconOf(Image(resources)), IconFile(entries, std::vector<std::string>(count, kBitmap)));
    else
      EXPECT_THROW(IconOf(Image(resources)), pe::FormatError);
  }
  // The file's bytes: one image that makes it the largest, and a byte more.
  const std::vector<Entry> one = {{0, 0, 0, 1, 32, 0, 1}};
  for (const std::uint32_t size : {pe::kMaxIconFile, pe::kMaxIconFile + 1}) {
    SCOPED_TRACE(size);
    const std::string image = kPng + std::string(size - 6 - 16 - kPng.size(), 'x');
    const auto program = Image({{"14", "1", 0, Group(one)}, {"3", "1", 0, image}});
    if (size == pe::kMaxIconFile)
      EXPECT_EQ(IconOf(program).size(), size);
    else
      EXPECT_THROW(IconOf(program), pe::FormatError);
  }
}

}  // namespace
