// The walk of an image's resource tree where it stands, through the
// caller's `read(rva, out, size)` (running_image.h): every offset that the
// tree gives is checked against its directory's size before it is
// followed, the walk goes no deeper than the tree's three levels (type,
// name, language), and the directories it opens hold kMaxResourceEntries
// entries at most together. The code page's tree (resource_tree.h) copies
// a tree by it; FindResource follows one way down. Freestanding.
#pragma once

#include <cstdint>

#include "running_image.h"

namespace pe::running {

// The most entries that the directories of one walk may hold.
constexpr std::uint32_t kMaxResourceEntries = 0x4000;

namespace resource {
constexpr std::uint32_t kDirectorySize = 16;  // then the entries, named first
constexpr std::uint32_t kNamedCount = 12;
constexpr std::uint32_t kIdCount = 14;
constexpr std::uint32_t kEntrySize = 8;  // a name or id, then where it leads
constexpr std::uint32_t kDataSize = 16;  // an RVA, a size, a code page and a word
constexpr std::uint32_t kHigh = 0x80000000u;  // a name, not an id; a directory, not data
constexpr unsigned kLevels = 3;               // type, name, language
}  // namespace resource

template <class Read>
class ResourceWalk {
 public:
  // The tree at RVA `root`, of `size` bytes (its data directory's).
  ResourceWalk(Read& read, std::uint32_t root, std::uint32_t size) : read_(read), root_(root), size_(size) {}

  bool ok() const { return ok_; }
  std::uint32_t Fail() {
    ok_ = false;
    return 0;
  }

  // `n` bytes of the tree at `off`, within its directory's size.
  bool Source(std::uint32_t off, std::uint8_t* b, std::uint32_t n) {
    if (off > size_ || size_ - off < n || !read_(root_ + off, b, n)) ok_ = false;
    return ok_;
  }
  std::uint32_t Word(std::uint32_t off) {
    std::uint8_t b[4] = {};
    Source(off, b, 4);
    return Le(b, 4);
  }

  // The directory at `off`, `depth` levels down: its head, and how many
  // named entries and ids it has, which count towards the limit. False
  // where it is deeper than the levels, cannot be read, or passes the limit.
  bool Open(std::uint32_t off, unsigned depth, std::uint8_t (&head)[resource::kDirectorySize], std::uint32_t& named,
            std::uint32_t& ids) {
    named = ids = 0;
    if (depth == resource::kLevels || !Source(off, head, resource::kDirectorySize)) ok_ = false;
    if (!ok_) return false;
    named = Le(head + resource::kNamedCount, 2);
    ids = Le(head + resource::kIdCount, 2);
    entries_ += named + ids;
    if (entries_ > kMaxResourceEntries) ok_ = false;
    return ok_;
  }

  // Where entry `i` of the directory at `off` stands: its name or id, and
  // 4 bytes on, where it leads.
  static std::uint32_t EntryAt(std::uint32_t off, std::uint32_t i) {
    return off + resource::kDirectorySize + i * resource::kEntrySize;
  }

 private:
  Read& read_;
  const std::uint32_t root_, size_;
  std::uint32_t entries_ = 0;
  bool ok_ = true;
};

// Where a resource's data stands in the image.
struct ResourceData {
  std::uint32_t rva = 0;
  std::uint32_t size = 0;
};
enum class Found { kFound, kMissing, kBroken };
// In place of an id: the first entry of its directory, by the tree's
// order (named entries first).
constexpr std::uint32_t kFirstEntry = 0xFFFFFFFFu;

// The resource of type `type` (an id) whose id is `id` (or kFirstEntry),
// in the first language that it has, in the tree at RVA `root` of `size`
// bytes: kMissing where there is none, kBroken where the way to it cannot
// be walked.
template <class Read>
Found FindResource(Read& read, std::uint32_t root, std::uint32_t size, std::uint32_t type, std::uint32_t id,
                   ResourceData& out) {
  if (root == 0) return Found::kMissing;
  ResourceWalk<Read> walk(read, root, size);
  const std::uint32_t wanted[resource::kLevels] = {type, id, kFirstEntry};
  std::uint32_t off = 0;
  for (unsigned depth = 0; depth < resource::kLevels; ++depth) {
    std::uint8_t head[resource::kDirectorySize];
    std::uint32_t named = 0, ids = 0;
    if (!walk.Open(off, depth, head, named, ids)) return Found::kBroken;
    std::uint32_t i = wanted[depth] == kFirstEntry ? 0 : named;
    while (i < named + ids && wanted[depth] != kFirstEntry && walk.Word(walk.EntryAt(off, i)) != wanted[depth]) ++i;
    if (!walk.ok()) return Found::kBroken;
    if (i == named + ids) return Found::kMissing;
    const std::uint32_t target = walk.Word(walk.EntryAt(off, i) + 4);
    // Directories down to the languages, and data entries there.
    if (!walk.ok() || ((target & resource::kHigh) != 0) != (depth + 1 < resource::kLevels)) return Found::kBroken;
    off = target & ~resource::kHigh;
  }
  std::uint8_t b[resource::kDataSize];
  if (!walk.Source(off, b, resource::kDataSize)) return Found::kBroken;
  out.rva = Le(b, 4);
  out.size = Le(b + 4, 4);
  return Found::kFound;
}

}  // namespace pe::running
