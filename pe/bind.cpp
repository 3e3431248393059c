// Binding a host's file to the DLLs its routes give, in steps: the plan
// of descriptors (import_table.h), the signature, the layout of the new
// section, the header edits, the section (the record, then the import
// table), and the checksum.
#include "bind.h"

#include <algorithm>
#include <utility>

#include "code_page.h"
#include "import_table.h"
#include "layout.h"
#include "little_endian.h"
#include "record.h"
#include "unbind.h"

namespace pe {
namespace {

constexpr std::uint32_t kSectionFlags = kScnInitializedData | kScnMemRead;

// The edits of the original's bytes, each with what it replaced.
class Patches {
 public:
  explicit Patches(View file) : file_(file) {}
  void Set(std::uint64_t offset, Bytes replacement) {
    if (offset > file_.size || replacement.size() > file_.size - offset)
      Refuse("edit at file offset " + Hex(offset) + " passes the end of the file");
    const std::uint8_t* at = file_.data + offset;
    list_.push_back(Edit{offset, Bytes(at, at + replacement.size()), std::move(replacement)});
  }
  void Set32(std::uint64_t offset, std::uint64_t v) {
    Bytes b;
    AppendLe32(b, v);
    Set(offset, std::move(b));
  }
  void Set16(std::uint64_t offset, std::uint16_t v) {
    Bytes b;
    AppendLe16(b, v);
    Set(offset, std::move(b));
  }
  std::vector<Edit> Take() { return std::move(list_); }

 private:
  View file_;
  std::vector<Edit> list_;
};

// ---- what is written

Bytes SectionHeader(const Layout& layout, bool writable) {
  Bytes header(kRecordSection, kRecordSection + section_header::kNameSize);
  AppendLe32(header, layout.content);   // VirtualSize
  AppendLe32(header, layout.va);        // VirtualAddress
  AppendLe32(header, layout.raw_size);  // SizeOfRawData
  AppendLe32(header, layout.raw);       // PointerToRawData
  header.resize(section_header::kCharacteristics, 0);  // no relocations or line numbers
  AppendLe32(header, writable ? kSectionFlags | kScnMemWrite : kSectionFlags);
  return header;
}

// Every edit of the original's headers, in the order the record keeps
// them. The CheckSum field, when there is one, is set to 0 here and to
// the sum once the rest is written.
std::vector<Edit> HeaderEdits(const Image& img, View file, const Signature& sig, const Layout& layout,
                              bool writable) {
  Patches patches(file);
  if (sig.present) {
    const DataDirectory cert = img.Dir(kDirSecurity);
    if (!sig.at_end) patches.Set(cert.VirtualAddress, Bytes(cert.Size, 0));
    patches.Set32(img.DirOffset(kDirSecurity) + data_directory::kVirtualAddress, 0);
    patches.Set32(img.DirOffset(kDirSecurity) + data_directory::kSize, 0);
  }
  const std::uint64_t oh = img.optional_header_offset;
  if (layout.raised_headers != 0) patches.Set32(oh + optional_header::kSizeOfHeaders, layout.raised_headers);
  patches.Set16(img.file_header_offset + file_header::kNumberOfSections,
                static_cast<std::uint16_t>(img.NumberOfSections + 1));
  patches.Set32(oh + optional_header::kSizeOfImage, layout.size_of_image);
  for (HeaderWrite& w : PointAtTable(img, layout.Rva(layout.descriptors_at), layout.descriptor_count))
    patches.Set(w.offset, std::move(w.bytes));
  if (layout.resources_size != 0) {
    patches.Set32(img.DirOffset(kDirResource) + data_directory::kVirtualAddress, layout.Rva(layout.resources_at));
    patches.Set32(img.DirOffset(kDirResource) + data_directory::kSize, layout.resources_size);
  }
  patches.Set(layout.slot, SectionHeader(layout, writable));
  if (img.CheckSum != 0) patches.Set32(oh + optional_header::kCheckSum, 0);
  return patches.Take();
}

// The new section: the record, then the import table, as the layout
// places them.
Bytes NewSection(const Image& img, View file, const Signature& sig, const Plan& plan, const Layout& layout,
                 const std::vector<Edit>& edits) {
  Bytes section;
  section.reserve(static_cast<std::size_t>(layout.raw_size));
  WriteRecord(edits, file.size, sig.keep, View(file.data + sig.keep, static_cast<std::size_t>(file.size - sig.keep)), section);
  WriteTable(plan, layout.Rva(layout.descriptors_at), section);
  if (layout.resources_size != 0) {
    const Bytes tree = CodePageResources(img, file, layout.Rva(layout.resources_at));
    if (tree.size() != layout.resources_size) Refuse("the resource tree changed its size");  // the same at any RVA
    section.resize(static_cast<std::size_t>(layout.resources_at), 0);
    section.insert(section.end(), tree.begin(), tree.end());
  }
  section.resize(static_cast<std::size_t>(layout.raw_size), 0);
  return section;
}

// Sets the CheckSum field to the sum over the bound file with the field
// still 0.
void FillChecksum(const Image& img, BindResult& result) {
  Checksum sum;
  result.Emit([&](const std::uint8_t* p, std::size_t n) { sum.Add(p, n); });
  const std::uint64_t field = img.optional_header_offset + optional_header::kCheckSum;
  for (Edit& e : result.edits)
    if (e.offset == field) {
      e.replacement.clear();
      AppendLe32(e.replacement, sum.Finish());
    }
}

}  // namespace

BindResult Bind(View input, const Routes& routes, bool strip_signature, bool code_page) {
  BindResult result;
  result.original = input;
  Image img = ReadImage(input);
  if (IsBoundByMirelo(img, input)) {
    result.unbound = Unbind(input).Assemble();
    result.original = View(result.unbound);
    img = ReadImage(result.original);
    result.rebound = true;
  }
  const View file = result.original;

  Plan plan = PlanImports(img, routes);
  const Signature sig = PlanSignature(img, file, strip_signature);
  Layout layout = PlaceNewSection(img, file, sig);
  // The tree's size, which no RVA changes; 0 keeps the file's resources.
  SectionContents contents;
  contents.resources_size = code_page ? CodePageResources(img, file, 0).size() : 0;
  layout.resources_size = contents.resources_size;
  // The edits' lengths do not depend on the section's sizes, so the
  // record's size is known from edits whose values are not yet.
  const bool writable = TableIsWritten(plan);
  contents.record_size = RecordSize(HeaderEdits(img, file, sig, layout, writable), file.size - sig.keep);
  contents.descriptor_count = plan.descriptors.size();
  const TableSize table = SizeOfTable(plan);
  contents.lookup_size = table.lookups;
  contents.names_size = table.names;
  SizeNewSection(img, contents, layout);
  result.edits = HeaderEdits(img, file, sig, layout, writable);
  result.section = NewSection(img, file, sig, plan, layout, result.edits);
  result.code_page = layout.resources_size != 0;
  result.keep = sig.keep;
  result.section_offset = layout.raw;
  result.signature_removed = sig.present;
  result.overwritten = layout.overwritten;
  result.notes = img.notes;
  result.bound = std::move(plan.bound);
  result.left_by_ordinal = std::move(plan.left_by_ordinal);
  if (img.CheckSum != 0) FillChecksum(img, result);
  result.imports = std::move(img.imports);  // its storage stays where the uses point
  return result;
}

void BindResult::Emit(const Sink& sink) const {
  std::vector<Patch> patches(edits.size());
  std::transform(edits.begin(), edits.end(), patches.begin(), [](const Edit& e) { return Patch{e.offset, View(e.replacement)}; });
  EmitPatched(original, keep, patches, sink);
  // Zeros to FileAlignment, or below a page up to the RVA, which may lie
  // near 2 GiB further on: a block at a time.
  static const Bytes zeros(std::size_t{1} << 16, 0);
  for (std::uint64_t left = section_offset - keep; left != 0;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
    sink(zeros.data(), n);
    left -= n;
  }
  sink(section.data(), section.size());
}

Bytes BindResult::Assemble() const {
  return Collect(size(), [this](const Sink& sink) { Emit(sink); });
}

}  // namespace pe
