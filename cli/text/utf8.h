// Code page 1257 to and from UTF-8 for the text commands.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "utf8_write.h"
#include "work.h"

namespace mirelo_cli {

// A UTF-8 decoder that takes its input in pieces; a sequence cut by the end
// of a piece waits for the next one. Invalid UTF-8 fails the command.
class Utf8Decoder {
 public:
  // Appends the UTF-16 units of the complete characters in [p, p + n),
  // and for each the offset where its character starts.
  void Feed(const char* p, std::size_t n, std::vector<char16_t>& units, std::vector<std::size_t>& offsets);
  void Finish() const;
  // Where the character that failed starts, counted from the first Feed.
  std::size_t start() const { return start_; }

 private:
  void Emit(unsigned c, std::vector<char16_t>& units, std::vector<std::size_t>& offsets) const;
  [[noreturn]] void Invalid() const;

  unsigned code_ = 0, min_ = 0;
  int need_ = 0;
  std::size_t consumed_ = 0, start_ = 0;
};

// UTF-16 units to code page 1257 bytes; with `strict`, a unit that the code
// page lacks fails the command, naming it and where it stood (`what`, when
// given, first).
std::string UnitsToCp1257(const std::vector<char16_t>& units, const std::vector<std::size_t>& offsets, bool strict,
                          const std::string& what);

// A UTF-8 argument in code page 1257; a character the code page lacks
// fails the command, naming `what`.
std::string Utf8ArgToCp1257(const std::string& arg, const std::string& what);

// One line of UTF-8 text in code page 1257, appended to `out`, a piece at
// a time, so that a long line needs no buffers of its own length. Invalid
// UTF-8 fails the command naming the line and the column (both from 1; the
// column counts characters); so does a character that the code page lacks,
// unless `replace`: it then becomes "?" and is counted.
class Utf8Lines {
 public:
  explicit Utf8Lines(bool replace = false) : replace_(replace) {}
  void ToCp1257(const char* p, std::size_t n, std::size_t line, std::string& out);
  // As ToCp1257, the form written at d, which has room for n bytes and
  // lies outside [p, p + n); returns its end.
  char* ToCp1257At(const char* p, std::size_t n, std::size_t line, char* d);
  // The characters that became "?".
  std::size_t replaced() const { return replaced_; }

 private:
  bool replace_;
  std::size_t replaced_ = 0;
  static std::string Where(const char* p, std::size_t line, std::size_t byte);

  std::vector<char16_t> units_;
  std::vector<std::size_t> offsets_;
};

// Code page 1257 bytes [p, p + n) to UTF-8 at d, which has room for
// kUtf8PerCp1257 * n + 1 bytes (the one is written over, not kept).
// Returns where the UTF-8 ends.
char* WriteCp1257AsUtf8(const char* p, std::size_t n, char* d);

// Code page 1257 bytes to UTF-8, appended to `out`.
void AppendCp1257AsUtf8(const char* p, std::size_t n, std::string& out);
std::string Cp1257ToUtf8(const char* p, std::size_t n);

}  // namespace mirelo_cli
