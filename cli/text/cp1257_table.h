// The tables that turn code page 1257 into UTF-8 and back, for the text
// engine's conversions (utf8.cpp).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

#include "failure.h"
#include "mirelo/exports.h"
#include "mirelo/facts.h"
#include "utf8_write.h"
#include "work.h"

namespace mirelo_cli {

using mirelo_text::AppendUtf8;

// Code page 1257 and UTF-8 by table, each entry taken once from the core's
// conversions: every byte's character as UTF-8, and the byte of every
// character below U+10000 that goes to a byte and back unchanged.
class Cp1257Utf8 {
 public:
  static const Cp1257Utf8& Get() {
    static const Cp1257Utf8 table;
    return table;
  }

  // Appends the UTF-8 form of the code page 1257 bytes [p, p + n).
  void Decode(const char* p, std::size_t n, std::string& out) const {
    for (std::size_t at = 0; at < n; at += kPiece) {
      const std::size_t k = std::min(kPiece, n - at), to = out.size();
      // Sized exactly, so that a string reserved for the result keeps its room.
      std::size_t size = 0;
      for (std::size_t i = at; i < at + k; ++i) size += forms_[static_cast<unsigned char>(p[i])].size;
      out.resize(to + size);
      char* d = &out[to];
      for (std::size_t i = at; i < at + k; ++i) {
        const Utf8Form& f = forms_[static_cast<unsigned char>(p[i])];
        std::memcpy(d, f.bytes, f.size);
        d += f.size;
      }
    }
  }

  // Writes the UTF-8 form of [p, p + n) at d, each byte's form as its
  // four bytes and then only its size kept; returns the end.
  char* Write(const char* p, std::size_t n, char* d) const {
    std::size_t i = 0;
    while (i < n) {
      // The room left is three bytes or more for each byte left, so the
      // eight bytes fit it.
      if (PastAscii(p, n - i, i, d)) continue;
      const Utf8Form& f = forms_[static_cast<unsigned char>(p[i++])];
      std::memcpy(d, f.bytes, sizeof f.bytes);
      d += f.size;
    }
    return d;
  }

  // Appends the code page 1257 form of the UTF-8 text [p, p + n), or
  // returns false with `out` as it was where the table does not answer
  // (invalid UTF-8, a character past U+FFFF or without a byte here).
  bool Encode(const char* p, std::size_t n, std::string& out) const {
    const std::size_t was = out.size();
    // A piece at a time: no more room is taken than the result needs, and
    // the characters that start in a piece take at most its length.
    for (std::size_t i = 0; i < n;) {
      const std::size_t stop = i + std::min(kPiece, n - i), to = out.size();
      out.resize(to + (stop - i));
      char* const start = &out[to];
      char* const end = EncodePiece(p, n, i, stop, start);
      if (end == nullptr) {
        out.resize(was);
        return false;
      }
      out.resize(to + static_cast<std::size_t>(end - start));
    }
    return true;
  }

  // As Encode, the form written at d, which has room for n bytes; returns
  // its end, or nullptr where the table does not answer.
  char* EncodeTo(const char* p, std::size_t n, char* d) const {
    std::size_t i = 0;
    return EncodePiece(p, n, i, n, d);
  }

 private:
  // The characters of [p, p + n) that start in [from, stop) written at d:
  // the end of what it wrote, `from` moved past them; or nullptr.
  char* EncodePiece(const char* p, std::size_t n, std::size_t& from, std::size_t stop, char* d) const {
    const auto* s = reinterpret_cast<const unsigned char*>(p);
    std::size_t i = from;  // a local, which the stores through d cannot touch
    while (i < stop) {
      // Never more is written than read, so the eight bytes fit the room.
      if (PastAscii(p, stop - i, i, d)) continue;
      unsigned c = s[i];
      std::size_t k = 1;
      if (c >= 0x80) {
        const auto more = [&](std::size_t j) { return i + j < n && (s[i + j] & 0xC0) == 0x80; };
        if (c >= 0xC2 && c <= 0xDF && more(1)) {
          c = ((c & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu);
          k = 2;
        } else if (c >= 0xE0 && c <= 0xEF && more(1) && more(2)) {
          c = ((c & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
          k = 3;
          if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) c = kNoCharacter;
        } else {
          c = kNoCharacter;
        }
      }
      const int b = c < 0x10000 ? bytes_[c] : -1;
      if (b < 0) return nullptr;
      *d++ = static_cast<char>(b);
      i += k;
    }
    from = i;
    return d;
  }

  static constexpr unsigned kNoCharacter = 0x110000;

  Cp1257Utf8() {
    std::fill(std::begin(bytes_), std::end(bytes_), std::int16_t{-1});
    for (int b = 0; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      mirelo::WCHAR unit = 0;
      Utf8Form& f = forms_[b];
      if (mirelo::MultiByteToWideChar(mirelo::kLatvianCodePage, 0, &byte, 1, &unit, 1) != 1) continue;
      std::string utf8;
      AppendUtf8(utf8, unit);
      if (utf8.size() > kUtf8PerCp1257) Fail(1, "code page 1257 byte " + std::to_string(b) + " is past its UTF-8 room");
      std::memcpy(f.bytes, utf8.data(), utf8.size());
      f.size = static_cast<std::uint8_t>(utf8.size());
      char back = 0;
      mirelo::BOOL used = 0;
      mirelo::WideCharToMultiByte(mirelo::kLatvianCodePage, 0, &unit, 1, &back, 1, nullptr, &used);
      if (used == 0 && back == byte) bytes_[unit] = static_cast<std::int16_t>(b);
    }
    ascii_as_is_ = true;
    for (int b = 0; b < 0x80; ++b) ascii_as_is_ = ascii_as_is_ && forms_[b].size == 1 && forms_[b].bytes[0] == b && bytes_[b] == b;
  }

  // The eight bytes at p + i, where `left`, the bytes there, is 8 or more
  // and the tables give ASCII as it is: copied to d, and i and d moved past
  // the ASCII ones among them, from the first (d's bytes past those are
  // left to be written over). True where all eight were ASCII; false where
  // the byte now at p + i is still to be converted.
  bool PastAscii(const char* p, std::size_t left, std::size_t& i, char*& d) const {
    if (left < 8 || !ascii_as_is_) return false;
    std::uint64_t w;
    std::memcpy(&w, p + i, sizeof w);
    std::memcpy(d, &w, sizeof w);
    const std::uint64_t high = w & 0x8080808080808080u;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    const std::size_t ascii = high == 0 ? 8 : static_cast<std::size_t>(__builtin_clzll(high)) / 8;
#else
    const std::size_t ascii = high == 0 ? 8 : static_cast<std::size_t>(__builtin_ctzll(high)) / 8;  // the first byte is the lowest
#endif
    i += ascii;
    d += ascii;
    return ascii == 8;
  }

  struct Utf8Form {
    char bytes[4] = {};
    std::uint8_t size = 0;
  };
  Utf8Form forms_[256];
  std::int16_t bytes_[0x10000];
  bool ascii_as_is_ = false;  // both tables give every ASCII byte as it is
};

}  // namespace mirelo_cli
