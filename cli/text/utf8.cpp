// Code page 1257 to and from UTF-8, through the core's conversions.
#include "utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "cp1257_table.h"
#include "failure.h"
#include "mirelo/exports.h"
#include "mirelo/facts.h"

namespace mirelo_cli {
namespace {

// The first unit that code page 1257 lacks, or units.size().
std::size_t FirstUnmapped(const std::vector<mirelo::WCHAR>& units) {
  // Each unit is converted by a call of its own, because the flag of a call over the whole buffer
  // tells that some unit was lacking, but not which one.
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

// The units and `offsets` run in parallel, so the index of a unit also finds the input byte where
// its character starts. The slow search by FirstUnmapped runs only once the flag has shown that
// there is a unit to find.
std::string UnitsToCp1257(const std::vector<mirelo::WCHAR>& units, const std::vector<std::size_t>& offsets,
                          bool strict, const std::string& what) {
  // Code page 1257 takes one byte for a unit, so the unit count serves as the size of the output
  // too.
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

// need_ counts the bytes still to come, code_ gathers their bits, and min_ is the least code point
// that the sequence's length allows. All three outlive the call: E2 82 at the end of one piece
// leaves need_ at 1 and code_ at 0x82, and AC at the start of the next completes U+20AC.
void Utf8Decoder::Feed(const char* p, std::size_t n, std::vector<char16_t>& units, std::vector<std::size_t>& offsets) {
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned b = static_cast<unsigned char>(p[i]);
    if (need_ == 0) {
      // Set at a first byte only, so a character begun in an earlier piece keeps its offset from
      // there.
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
        // What is left are continuation bytes with no sequence open, C0 and C1, which could only
        // spell code points below 0x80, and F5 and up, which lie past 0x10FFFF.
        Invalid();
      }
      continue;
    }
    if ((b & 0xC0) != 0x80) Invalid();
    code_ = (code_ << 6) | (b & 0x3F);
    if (--need_ == 0) {
      // The first byte alone does not rule these out: E0 80 80 gives 0, below its min_ of 0x800;
      // ED A0 80 gives the surrogate 0xD800; F4 90 80 80 gives 0x110000.
      if (code_ < min_ || code_ > 0x10FFFF || (code_ >= 0xD800 && code_ <= 0xDFFF)) Invalid();
      Emit(code_, units, offsets);
    }
  }
  // Added after the loop, since start_ is reckoned above as consumed_ + i.
  consumed_ += n;
}

// Feed merely waits when a sequence is cut, so without this call after the last piece a cut
// character at the end would go unnoticed.
void Utf8Decoder::Finish() const {
  if (need_ != 0) Fail(1, "invalid UTF-8: the input ends inside a character");
}

void Utf8Decoder::Emit(unsigned c, std::vector<char16_t>& units, std::vector<std::size_t>& offsets) const {
  // U+1F600 becomes D83D DE00. Both halves get the same offset, which keeps `offsets` as long as
  // `units`.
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
  // A null end sends the line the long way, which either fails with the place or, with replace_,
  // gives the form. Each byte of that form stands for at least one byte of input, so the room of n
  // bytes is enough.
  if (char* const end = Cp1257Utf8::Get().EncodeTo(p, n, d)) return end;
  std::string form;  // the long way, which names what fails
  ToCp1257(p, n, line, form);
  return std::copy(form.begin(), form.end(), d);
}

void Utf8Lines::ToCp1257(const char* p, std::size_t n, std::size_t line, std::string& out) {
  if (Cp1257Utf8::Get().Encode(p, n, out)) return;
  // The long way, which names what fails.
  Utf8Decoder d;
  // The decoder is made once per line and kept across its pieces, so a character may straddle two
  // of them. A line of 100000 bytes goes in as 65536 and then 34464.
  for (std::size_t at = 0; at < n || at == 0; at += kPiece) {
    units_.clear();
    offsets_.clear();
    try {
      d.Feed(p + at, std::min(kPiece, n - at), units_, offsets_);
      // Only the last piece may be checked for a cut character; in an earlier one the next piece
      // completes it.
      if (at + kPiece >= n) d.Finish();
    } catch (const Failure&) {
      // The decoder's own message counts bytes, so it is replaced by one with line and column.
      // d.start() counts from the start of the line, as Where expects.
      Fail(1, Where(p, line, d.start()) + ": invalid UTF-8");
    }
    // Where this piece's bytes begin in `out`: the replacing below drops them and does this piece
    // again, leaving the earlier ones alone.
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
          // Steps over the second half of a pair, so that U+1F600 gives one "?" and adds 1 to
          // replaced_, not 2. Emit adds both halves at once, so a pair is not split between
          // pieces.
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
  // Continuation bytes add nothing: in the bytes C4 81 62 the character at byte 2 is in column 2.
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
