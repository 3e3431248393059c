// Writing UTF-8: one code point's bytes (also borrowed by the demo host),
// and the most bytes that one byte of code page 1257 becomes. The tables
// (cp1257_table.h) and the text commands' conversions (utf8.h) build on it.
#pragma once

#include <cstddef>
#include <string>

namespace mirelo_text {

inline void AppendUtf8(std::string& out, unsigned c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace mirelo_text

namespace mirelo_cli {

// The most bytes of UTF-8 that one byte of code page 1257 becomes.
constexpr std::size_t kUtf8PerCp1257 = 3;

}  // namespace mirelo_cli
