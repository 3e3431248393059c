// A process's code page, given through its manifest: a copy of an image's
// resource tree, as the loader mapped it, in which the process manifest
// (RT_MANIFEST, id 1) asks for the code pages of the Latvian locale. The
// system reads that manifest as the process starts, before any of its
// code runs. Each directory, name and data entry of the tree is copied;
// the data entries keep their RVAs, so the resources stay where they are.
// The image's own manifest keeps all it says, with the setting added
// (manifest_setting.h); an image without one gets a manifest of its own.
// A manifest that chose its own code page is left as it is.
//
// Freestanding, like running_image.h: mirelo.exe and the reach DLL build
// the tree for a process they start, and the native tests for images laid
// out by hand.
#pragma once

#include <cstdint>

#include "format.h"
#include "manifest_setting.h"
#include "resource_walk.h"
#include "running_image.h"

namespace pe::running {

// The largest manifest that is merged and the most bytes that the copy
// may take (its names and merged manifests are copies, which a hostile
// tree could repeat); an image past either, or past the walk's
// kMaxResourceEntries, keeps its code page.
constexpr std::uint32_t kMaxManifest = 0x10000;
constexpr std::uint32_t kMaxTree = 0x400000;

// Builds the tree into `out`, which stands at `rva` in the image, for the
// image that `read` sees with headers `h`. Returns the bytes that the tree
// takes, or 0 where the image's tree cannot be read, is past the limits, or
// has a manifest that cannot take the setting. With `out` null, or a
// `room` smaller than the tree, nothing is written and the bytes returned
// are a bound of what a tree takes: build it in that room.
template <class Read>
class CodePageTree {
 public:
  CodePageTree(Read& read, std::uint32_t root, std::uint32_t size, std::uint32_t rva, std::uint8_t* out,
               std::uint32_t room)
      : read_(read), walk_(read, root, size), root_(root), size_(size), rva_(rva), out_(out), room_(room) {}

  std::uint32_t Build() {
    if (out_ != nullptr) {
      const std::uint32_t need = CodePageTree(read_, root_, size_, rva_, nullptr, 0).Run();
      if (need == 0 || need > room_) return need;
    }
    return Run();
  }

 private:
  std::uint32_t Run() {
    if (root_ == 0)
      AddBranch(0);
    else
      Directory(0, 0, 0);
    return walk_.ok() ? used_ : 0;
  }

  static constexpr int kElsewhere = -1;

  // `n` bytes of the output, 4-aligned, where they will stand.
  std::uint32_t Take(std::uint32_t n) {
    const std::uint32_t at = used_;
    if (n > kMaxTree || kMaxTree - used_ < n) return Fail();
    used_ += (n + 3) & ~3u;
    return at;
  }
  bool Writing(std::uint32_t at, std::uint32_t n) const { return out_ != nullptr && used_ <= room_ && at + n <= room_; }
  void Put(std::uint32_t at, std::uint32_t v, unsigned width) {
    if (!Writing(at, width)) return;
    for (unsigned i = 0; i < width; ++i) out_[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
  void PutText(std::uint32_t at, const char* s, std::uint32_t n) {
    if (Writing(at, n))
      for (std::uint32_t i = 0; i < n; ++i) out_[at + i] = static_cast<std::uint8_t>(s[i]);
  }
  bool Source(std::uint32_t off, std::uint8_t* b, std::uint32_t n) { return walk_.Source(off, b, n); }
  std::uint32_t Word(std::uint32_t off) { return walk_.Word(off); }

  // A copy of the directory at `off`, `depth` levels down, where `level`
  // says how far along the way to the process manifest it is (0 the root,
  // 1 the manifests, 2 the process manifest's languages; kElsewhere off
  // it). Returns where the copy stands.
  std::uint32_t Directory(std::uint32_t off, unsigned depth, int level) {
    std::uint8_t head[resource::kDirectorySize];
    std::uint32_t named = 0, ids = 0;
    if (!walk_.Open(off, depth, head, named, ids)) return Fail();
    // The entry that the way to the process manifest needs, where the
    // directory has none: the manifests' type at the root, the process
    // manifest's id under it.
    const std::uint32_t wanted = level == 0 ? kRtManifest : level == 1 ? kProcessManifest : 0;
    bool add = level == 0 || level == 1;
    for (std::uint32_t i = named; i < named + ids && walk_.ok(); ++i)
      if (Word(walk_.EntryAt(off, i)) == wanted) add = false;
    const std::uint32_t count = named + ids + (add ? 1 : 0);
    const std::uint32_t at = Take(resource::kDirectorySize + count * resource::kEntrySize);
    if (!walk_.ok()) return Fail();
    for (std::uint32_t i = 0; i < 12; i += 4) Put(at + i, Le(head + i, 4), 4);
    Put(at + resource::kNamedCount, named, 2);
    Put(at + resource::kIdCount, ids + (add ? 1 : 0), 2);
    std::uint32_t to = at + resource::kDirectorySize;
    for (std::uint32_t i = 0; i < named + ids && walk_.ok(); ++i) {
      const std::uint32_t from = walk_.EntryAt(off, i);
      const std::uint32_t name = Word(from), target = Word(from + 4);
      // Ids go in rising order: the added one before the first that is
      // greater.
      if (add && i >= named && name > wanted) {
        Entry(to, wanted, AddBranch(level + 1) | resource::kHigh);
        to += resource::kEntrySize;
        add = false;
      }
      const bool named_entry = (name & resource::kHigh) != 0;
      const int next = level >= 0 && !named_entry && name == wanted && level < 2 ? level + 1 : kElsewhere;
      const std::uint32_t new_name = named_entry ? Name(name & ~resource::kHigh) | resource::kHigh : name;
      const std::uint32_t new_target = (target & resource::kHigh) != 0
                                           ? Directory(target & ~resource::kHigh, depth + 1, next) | resource::kHigh
                                           : level == 2 ? Manifest(target) : Data(target);
      Entry(to, new_name, new_target);
      to += resource::kEntrySize;
    }
    if (add) Entry(to, wanted, AddBranch(level + 1) | resource::kHigh);
    return at;
  }

  void Entry(std::uint32_t at, std::uint32_t name, std::uint32_t target) {
    Put(at, name, 4);
    Put(at + 4, target, 4);
  }

  // A copy of the name at `off`: its length in units, then the units.
  std::uint32_t Name(std::uint32_t off) {
    std::uint8_t b[2] = {};
    Source(off, b, 2);
    const std::uint32_t units = Le(b, 2), bytes = 2 + 2 * units;
    const std::uint32_t at = Take(bytes);
    for (std::uint32_t i = 0; i < bytes && walk_.ok(); i += 2) {
      Source(off + i, b, 2);
      Put(at + i, Le(b, 2), 2);
    }
    return at;
  }

  // A copy of the data entry at `off`, with its RVA.
  std::uint32_t Data(std::uint32_t off) {
    std::uint8_t b[resource::kDataSize];
    if (!Source(off, b, sizeof b)) return Fail();
    const std::uint32_t at = Take(resource::kDataSize);
    for (std::uint32_t i = 0; i < resource::kDataSize; i += 4) Put(at + i, Le(b + i, 4), 4);
    return at;
  }

  // The way from `level` to a process manifest of mirelo's own: a
  // directory for each level left, then the manifest.
  std::uint32_t AddBranch(int level) {
    if (level == 3) return OwnManifest();
    const std::uint32_t at = Take(resource::kDirectorySize + resource::kEntrySize);
    for (std::uint32_t i = 0; i < resource::kDirectorySize; i += 4) Put(at + i, 0, 4);
    Put(at + resource::kIdCount, 1, 2);
    const std::uint32_t id = level == 0 ? kRtManifest : level == 1 ? kProcessManifest : 0;  // language neutral
    Entry(at + resource::kDirectorySize, id, level == 2 ? AddBranch(3) : AddBranch(level + 1) | resource::kHigh);
    return at;
  }

  std::uint32_t OwnManifest() {
    const std::uint32_t a = Length(kManifestStart), b = Length(kCodePageSetting), c = Length(kManifestEnd);
    const std::uint32_t text = Take(a + b + c);
    PutText(text, kManifestStart, a);
    PutText(text + a, kCodePageSetting, b);
    PutText(text + a + b, kManifestEnd, c);
    return DataEntry(rva_ + text, a + b + c);
  }

  std::uint32_t DataEntry(std::uint32_t data_rva, std::uint32_t size) {
    const std::uint32_t at = Take(resource::kDataSize);
    Put(at, data_rva, 4);
    Put(at + 4, size, 4);
    Put(at + 8, 0, 4);
    Put(at + 12, 0, 4);
    return at;
  }

  // The image's manifest whose data entry is at `off`, with the setting
  // put before its last closing tag, which must be its assembly's.
  std::uint32_t Manifest(std::uint32_t off) {
    std::uint8_t b[resource::kDataSize];
    if (!Source(off, b, sizeof b)) return Fail();
    const std::uint32_t data = Le(b, 4), size = Le(b + 4, 4), setting = Length(kCodePageSetting);
    if (size > kMaxManifest) return Fail();
    const std::uint32_t text = Take(size + setting);
    if (out_ == nullptr || !Writing(text, size + setting)) return DataEntry(0, 0);  // measured only
    std::uint8_t* t = out_ + text;
    if (!read_(data, t, size)) return Fail();
    const Setting added = AddCodePageSetting(t, size);
    if (added == Setting::kOwnChoice) return DataEntry(data, size);
    if (added == Setting::kCannot) return Fail();
    return DataEntry(rva_ + text, size + setting);
  }

  std::uint32_t Fail() { return walk_.Fail(); }

  Read& read_;
  ResourceWalk<Read> walk_;
  const std::uint32_t root_, size_, rva_;
  std::uint8_t* const out_;
  const std::uint32_t room_;
  std::uint32_t used_ = 0;
};

// The tree for the image that `read` sees, as CodePageTree builds it.
template <class Read>
std::uint32_t BuildCodePageTree(Read& read, const Headers& h, std::uint32_t rva, std::uint8_t* out, std::uint32_t room) {
  std::uint32_t root = 0, size = 0;
  if (!h.HasDirectory(kDirResource) || !ReadDirectory(read, h, kDirResource, root, size)) return 0;
  return CodePageTree<Read>(read, root, size, rva, out, room).Build();
}

}  // namespace pe::running
