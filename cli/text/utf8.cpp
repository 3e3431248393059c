// Code page 1257 to and from UTF-8, through the core's conversions.
#include "utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "failure.h"
#include "mirelo/exports.h"
#include "mirelo/facts.h"

namespace mirelo_cli {
namespace {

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
    for (std::size_t i = 0; i < n; ++i) {
      const Utf8Form& f = forms_[static_cast<unsigned char>(p[i])];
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
  }

  struct Utf8Form {
    char bytes[4] = {};
    std::uint8_t size = 0;
  };
  Utf8Form forms_[256];
  std::int16_t bytes_[0x10000];
};

// The first unit that code page 1257 lacks, or units.size().
std::size_t FirstUnmapped(const std::vector<mirelo::WCHAR>& units) {
  for (std::size_t i = 0; i < units.size(); ++i) {
    char b = 0;
    mirelo::BOOL one = 0;
    mirelo::WideCharToMultiByte(mirelo::kLatvianCodePage, 0, &units[i], 1, &b, 1, nullptr, &one);
    if (one != 0) return i;
  }
  return units.size();
}

std::string UnitName(mirelo::WCHAR unit) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(unit));
  return hex;
}

}  // namespace

std::string UnitsToCp1257(const std::vector<mirelo::WCHAR>& units, const std::vector<std::size_t>& offsets,
                          bool strict, const std::string& what) {
  std::string out(units.size(), '\0');
  mirelo::BOOL used = 0;
  const int n = static_cast<int>(units.size());
  mirelo::WideCharToMultiByte(mirelo::kLatvianCodePage, 0, units.data(), n, out.data(), n, nullptr, &used);
  if (strict && used != 0) {
    const std::size_t i = FirstUnmapped(units);
    Fail(1, (what.empty() ? "" : what + ": ") + "character " + UnitName(units[i]) + " at byte " +
                std::to_string(offsets[i]) + " is not in code page 1257");
  }
  return out;
}

void Utf8Decoder::Feed(const char* p, std::size_t n, std::vector<char16_t>& units, std::vector<std::size_t>& offsets) {
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned b = static_cast<unsigned char>(p[i]);
    if (need_ == 0) {
      start_ = consumed_ + i;
      if (b < 0x80) {
        Emit(b, units, offsets);
      } else if (b >= 0xC2 && b <= 0xDF) {
        code_ = b & 0x1F, need_ = 1, min_ = 0x80;
      } else if (b >= 0xE0 && b <= 0xEF) {
        code_ = b & 0x0F, need_ = 2, min_ = 0x800;
      } else if (b >= 0xF0 && b <= 0xF4) {
        code_ = b & 0x07, need_ = 3, min_ = 0x10000;
      } else {
        Invalid();
      }
      continue;
    }
    if ((b & 0xC0) != 0x80) Invalid();
    code_ = (code_ << 6) | (b & 0x3F);
    if (--need_ == 0) {
      if (code_ < min_ || code_ > 0x10FFFF || (code_ >= 0xD800 && code_ <= 0xDFFF)) Invalid();
      Emit(code_, units, offsets);
    }
  }
  consumed_ += n;
}

void Utf8Decoder::Finish() const {
  if (need_ != 0) Fail(1, "invalid UTF-8: the input ends inside a character");
}

void Utf8Decoder::Emit(unsigned c, std::vector<char16_t>& units, std::vector<std::size_t>& offsets) const {
  if (c >= 0x10000) {
    units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
    units.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    offsets.push_back(start_);
    offsets.push_back(start_);
  } else {
    units.push_back(static_cast<char16_t>(c));
    offsets.push_back(start_);
  }
}

void Utf8Decoder::Invalid() const { Fail(1, "invalid UTF-8 at byte " + std::to_string(start_)); }

std::string Utf8ArgToCp1257(const std::string& arg, const std::string& what) {
  Utf8Decoder d;
  std::vector<char16_t> units;
  std::vector<std::size_t> offsets;
  d.Feed(arg.data(), arg.size(), units, offsets);
  d.Finish();
  return UnitsToCp1257(units, offsets, true, what);
}

char* Utf8Lines::ToCp1257At(const char* p, std::size_t n, std::size_t line, char* d) {
  if (char* const end = Cp1257Utf8::Get().EncodeTo(p, n, d)) return end;
  std::string form;  // the long way, which names what fails
  ToCp1257(p, n, line, form);
  return std::copy(form.begin(), form.end(), d);
}

void Utf8Lines::ToCp1257(const char* p, std::size_t n, std::size_t line, std::string& out) {
  if (Cp1257Utf8::Get().Encode(p, n, out)) return;
  // The long way, which names what fails.
  Utf8Decoder d;
  for (std::size_t at = 0; at < n || at == 0; at += kPiece) {
    units_.clear();
    offsets_.clear();
    try {
      d.Feed(p + at, std::min(kPiece, n - at), units_, offsets_);
      if (at + kPiece >= n) d.Finish();
    } catch (const Failure&) {
      Fail(1, Where(p, line, d.start()) + ": invalid UTF-8");
    }
    const std::size_t to = out.size();
    out.resize(to + units_.size());
    mirelo::BOOL used = 0;
    const int count = static_cast<int>(units_.size());
    mirelo::WideCharToMultiByte(mirelo::kLatvianCodePage, 0, units_.data(), count, &out[to], count, nullptr, &used);
    if (used != 0 && !replace_) {
      const std::size_t i = FirstUnmapped(units_);
      Fail(1, Where(p, line, offsets_[i]) + ": character " + UnitName(units_[i]) + " is not in code page 1257");
    }
    if (used != 0) {
      // One "?" for each character the code page lacks, a pair of
      // surrogates being one character.
      out.resize(to);
      for (std::size_t i = 0; i < units_.size(); ++i) {
        char b = 0;
        mirelo::BOOL one = 0;
        mirelo::WideCharToMultiByte(mirelo::kLatvianCodePage, 0, &units_[i], 1, &b, 1, nullptr, &one);
        if (one != 0) {
          b = '?';
          ++replaced_;
          if (units_[i] >= 0xD800 && units_[i] < 0xDC00 && i + 1 < units_.size()) ++i;
        }
        out += b;
      }
    }
    if (n == 0) break;
  }
}

// The column of the character at `byte` of a line whose bytes before it
// are valid UTF-8: one more than the characters that start before it.
std::string Utf8Lines::Where(const char* p, std::size_t line, std::size_t byte) {
  std::size_t column = 1;
  for (std::size_t i = 0; i < byte; ++i) column += (static_cast<unsigned char>(p[i]) & 0xC0) != 0x80;
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

void AppendCp1257AsUtf8(const char* p, std::size_t n, std::string& out) { Cp1257Utf8::Get().Decode(p, n, out); }

char* WriteCp1257AsUtf8(const char* p, std::size_t n, char* d) { return Cp1257Utf8::Get().Write(p, n, d); }

std::string Cp1257ToUtf8(const char* p, std::size_t n) {
  std::string out;
  AppendCp1257AsUtf8(p, n, out);
  return out;
}

}  // namespace mirelo_cli
