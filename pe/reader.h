// Checked reads of untrusted bytes: every offset and size is checked
// against the file before it is used, and a read that fails is refused
// with a FormatError that names what was read and where. Portable C++: no
// platform header, no platform call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pe {

using Bytes = std::vector<std::uint8_t>;

// The bytes of a file, held by the caller (a vector or a mapping).
struct View {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  View() = default;
  View(const std::uint8_t* d, std::size_t n) : data(d), size(n) {}
  // A vector is a view of itself.
  // cppcheck-suppress noExplicitConstructor
  View(const Bytes& b) : data(b.data()), size(b.size()) {}  // NOLINT(google-explicit-constructor)
  std::uint8_t operator[](std::size_t i) const { return data[i]; }
};

// A refused file: one line that names what is wrong.
class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

[[noreturn]] void Refuse(const std::string& why);

std::string Hex(std::uint64_t v);

// What a read is of, for the words of a refusal: a name, whose it is (a
// DLL's) and where it stands (an RVA). It holds only pointers and numbers;
// the words are put together when something is refused, not before.
class What {
 public:
  // cppcheck-suppress noExplicitConstructor
  What(const char* text) : text_(text) {}  // NOLINT(google-explicit-constructor)
  What(const char* text, std::string_view of) : text_(text), of_(of), has_of_(true) {}
  What(const char* text, std::uint32_t rva) : text_(text), rva_(rva), has_rva_(true) {}
  What(const char* text, std::string_view of, std::uint32_t rva)
      : text_(text), of_(of), rva_(rva), has_of_(true), has_rva_(true) {}
  // "TEXT of OF at RVA 0x...", with what it has.
  std::string str() const;

 private:
  const char* text_;
  std::string_view of_;
  std::uint32_t rva_ = 0;
  bool has_of_ = false;
  bool has_rva_ = false;
};

// Checked little-endian access to a file's bytes. Nothing else in pe/ does
// offset arithmetic on the raw bytes.
class Reader {
 public:
  explicit Reader(View file) : file_(file) {}
  std::uint8_t U8(std::uint64_t offset, const What& what) const;
  std::uint16_t U16(std::uint64_t offset, const What& what) const;
  std::uint32_t U32(std::uint64_t offset, const What& what) const;
  // A zero-terminated string that must end before `limit` (a file offset)
  // and within the longest name taken, seen in place in the file's bytes.
  std::string_view CString(std::uint64_t offset, std::uint64_t limit, const What& what) const;
  // Throws unless [offset, offset + size) lies within the file.
  void Check(std::uint64_t offset, std::uint64_t size, const What& what) const;
  std::uint64_t size() const { return file_.size; }

 private:
  View file_;
};

}  // namespace pe
