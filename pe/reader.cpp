// Checked reads of untrusted bytes.
#include "reader.h"

#include <algorithm>
#include <cstdio>

namespace pe {
namespace {

constexpr std::uint64_t kMaxName = 4096;  // longest DLL or import name taken

}  // namespace

void Refuse(const std::string& why) { throw FormatError(why); }

std::string Hex(std::uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
  return buf;
}

std::string What::str() const {
  std::string s = text_;
  if (has_of_) s.append(" of ").append(of_);
  if (has_rva_) s += " at RVA " + Hex(rva_);
  return s;
}

void Reader::Check(std::uint64_t offset, std::uint64_t size, const What& what) const {
  if (offset > file_.size || size > file_.size - offset)
    Refuse(what.str() + " at file offset " + Hex(offset) + " runs past the end of the file (" + Hex(file_.size) +
           " bytes)");
}

std::uint8_t Reader::U8(std::uint64_t offset, const What& what) const {
  Check(offset, 1, what);
  return file_[static_cast<std::size_t>(offset)];
}

std::uint16_t Reader::U16(std::uint64_t offset, const What& what) const {
  Check(offset, 2, what);
  const auto i = static_cast<std::size_t>(offset);
  return static_cast<std::uint16_t>(file_[i] | (file_[i + 1] << 8));
}

std::uint32_t Reader::U32(std::uint64_t offset, const What& what) const {
  Check(offset, 4, what);
  const auto i = static_cast<std::size_t>(offset);
  return std::uint32_t{file_[i]} | std::uint32_t{file_[i + 1]} << 8 | std::uint32_t{file_[i + 2]} << 16 |
         std::uint32_t{file_[i + 3]} << 24;
}

std::string_view Reader::CString(std::uint64_t offset, std::uint64_t limit, const What& what) const {
  limit = std::min({limit, static_cast<std::uint64_t>(file_.size), offset + kMaxName});
  for (auto i = static_cast<std::size_t>(offset); i < limit; ++i)
    if (file_[i] == 0)
      return {reinterpret_cast<const char*>(file_.data) + offset, i - static_cast<std::size_t>(offset)};
  Refuse(what.str() + " has no end");
}

}  // namespace pe
