// The text commands: locale values, sorting and comparing as
// CompareStringA does, case and OEM conversion, and code page 1257 to and
// from UTF-8, all on the same core as mirelo.dll.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "cli.h"
#include "items.h"
#include "line_order.h"
#include "mirelo/exports.h"
#include "utf8.h"

namespace mirelo_cli {
namespace {

constexpr mirelo::LCID kLatvian = 0x0426;
constexpr mirelo::DWORD kIgnoreCase = 0x1;
constexpr mirelo::DWORD kStringSort = 0x1000;

// ---- text

using mirelo_text::AppendUtf8;

// Pieces of this many bytes or units bound the work buffers of a long
// line, and keep every count passed to the core below 2^31.
constexpr std::size_t kPiece = std::size_t{64} * 1024;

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

  // Appends the code page 1257 form of the UTF-8 text [p, p + n), or
  // returns false with `out` as it was where the table does not answer: a
  // sequence that is not valid UTF-8, a character past U+FFFF or one that
  // has no byte here.
  bool Encode(const char* p, std::size_t n, std::string& out) const {
    const std::size_t was = out.size();
    const auto* s = reinterpret_cast<const unsigned char*>(p);
    // A piece at a time: no more room is taken than the result needs, and
    // the characters that start in a piece take at most its length.
    for (std::size_t i = 0; i < n;) {
      const std::size_t stop = i + std::min(kPiece, n - i), to = out.size();
      out.resize(to + (stop - i));
      char* const start = &out[to];
      char* d = start;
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
        if (b < 0) {
          out.resize(was);
          return false;
        }
        *d++ = static_cast<char>(b);
        i += k;
      }
      out.resize(to + static_cast<std::size_t>(d - start));
    }
    return true;
  }

 private:
  static constexpr unsigned kNoCharacter = 0x110000;

  Cp1257Utf8() {
    std::fill(std::begin(bytes_), std::end(bytes_), std::int16_t{-1});
    for (int b = 0; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      mirelo::WCHAR unit = 0;
      Utf8Form& f = forms_[b];
      if (mirelo::MultiByteToWideChar(1257, 0, &byte, 1, &unit, 1) != 1) continue;
      std::string utf8;
      AppendUtf8(utf8, unit);
      std::memcpy(f.bytes, utf8.data(), utf8.size());
      f.size = static_cast<std::uint8_t>(utf8.size());
      char back = 0;
      mirelo::BOOL used = 0;
      mirelo::WideCharToMultiByte(1257, 0, &unit, 1, &back, 1, nullptr, &used);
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

// Code page 1257 bytes to UTF-8, appended to `out`.
void AppendCp1257AsUtf8(const char* p, std::size_t n, std::string& out) { Cp1257Utf8::Get().Decode(p, n, out); }

std::string Cp1257ToUtf8(const char* p, std::size_t n) {
  std::string out;
  AppendCp1257AsUtf8(p, n, out);
  return out;
}

// A UTF-8 decoder that takes its input in pieces; a sequence cut by the end
// of a piece waits for the next one.
class Utf8Decoder {
 public:
  // Appends the UTF-16 units of the complete characters in [p, p + n).
  void Feed(const char* p, std::size_t n, std::vector<mirelo::WCHAR>& units, std::vector<std::size_t>& offsets) {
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
  void Finish() const {
    if (need_ != 0) Fail(1, "invalid UTF-8: the input ends inside a character");
  }
  // Where the character that failed starts, counted from the first Feed.
  std::size_t start() const { return start_; }

 private:
  void Emit(unsigned c, std::vector<mirelo::WCHAR>& units, std::vector<std::size_t>& offsets) const {
    if (c >= 0x10000) {
      units.push_back(static_cast<mirelo::WCHAR>(0xD800 + ((c - 0x10000) >> 10)));
      units.push_back(static_cast<mirelo::WCHAR>(0xDC00 + ((c - 0x10000) & 0x3FF)));
      offsets.push_back(start_);
      offsets.push_back(start_);
    } else {
      units.push_back(static_cast<mirelo::WCHAR>(c));
      offsets.push_back(start_);
    }
  }
  [[noreturn]] void Invalid() const { Fail(1, "invalid UTF-8 at byte " + std::to_string(start_)); }

  unsigned code_ = 0, min_ = 0;
  int need_ = 0;
  std::size_t consumed_ = 0, start_ = 0;
};

// The first unit that code page 1257 lacks, or units.size().
std::size_t FirstUnmapped(const std::vector<mirelo::WCHAR>& units) {
  for (std::size_t i = 0; i < units.size(); ++i) {
    char b = 0;
    mirelo::BOOL one = 0;
    mirelo::WideCharToMultiByte(1257, 0, &units[i], 1, &b, 1, nullptr, &one);
    if (one != 0) return i;
  }
  return units.size();
}

std::string UnitName(mirelo::WCHAR unit) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(unit));
  return hex;
}

// UTF-16 units to code page 1257 bytes; with `strict`, a unit that the code
// page lacks fails the command, naming it and where it stood.
std::string UnitsToCp1257(const std::vector<mirelo::WCHAR>& units, const std::vector<std::size_t>& offsets,
                          bool strict, const std::string& what) {
  std::string out(units.size(), '\0');
  mirelo::BOOL used = 0;
  const int n = static_cast<int>(units.size());
  mirelo::WideCharToMultiByte(1257, 0, units.data(), n, out.data(), n, nullptr, &used);
  if (strict && used != 0) {
    const std::size_t i = FirstUnmapped(units);
    Fail(1, (what.empty() ? "" : what + ": ") + "character " + UnitName(units[i]) + " at byte " +
                std::to_string(offsets[i]) + " is not in code page 1257");
  }
  return out;
}

// One line of UTF-8 text in code page 1257, appended to `out`, a piece at
// a time, so that a long line needs no buffers of its own length. A
// character that the code page lacks, or invalid UTF-8, fails the command
// naming the line and the column (both from 1; the column counts
// characters).
class Utf8Lines {
 public:
  void ToCp1257(const char* p, std::size_t n, std::size_t line, std::string& out) {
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
      mirelo::WideCharToMultiByte(1257, 0, units_.data(), count, &out[to], count, nullptr, &used);
      if (used != 0) {
        const std::size_t i = FirstUnmapped(units_);
        Fail(1, Where(p, line, offsets_[i]) + ": character " + UnitName(units_[i]) + " is not in code page 1257");
      }
      if (n == 0) break;
    }
  }

 private:
  // The column of the character at `byte` of a line whose bytes before it
  // are valid UTF-8: one more than the characters that start before it.
  static std::string Where(const char* p, std::size_t line, std::size_t byte) {
    std::size_t column = 1;
    for (std::size_t i = 0; i < byte; ++i) column += (static_cast<unsigned char>(p[i]) & 0xC0) != 0x80;
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
  }

  std::vector<mirelo::WCHAR> units_;
  std::vector<std::size_t> offsets_;
};

// The lines of a whole input: line i is [start(i), start(i) + length(i));
// each ended by a newline in the input, or by its end.
class Lines {
 public:
  explicit Lines(const std::string& text) {
    if (text.size() >= 0xFFFFFFFFu) Fail(1, "takes at most 4 GiB of input");
    std::size_t at = 0;
    while (at < text.size()) {
      starts_.push_back(static_cast<std::uint32_t>(at));
      const auto nl = std::find(text.begin() + static_cast<std::ptrdiff_t>(at), text.end(), '\n');
      at = nl == text.end() ? text.size() + 1 : static_cast<std::size_t>(nl - text.begin()) + 1;
    }
    starts_.push_back(static_cast<std::uint32_t>(at));
  }
  std::size_t size() const { return starts_.size() - 1; }
  std::vector<std::uint32_t> TakeStarts() { return std::move(starts_); }
  std::uint32_t start(std::size_t i) const { return starts_[i]; }
  std::uint32_t length(std::size_t i) const { return starts_[i + 1] - starts_[i] - 1; }

 private:
  std::vector<std::uint32_t> starts_;  // one more than the lines: where a next line would start
};

std::string Utf8ArgToCp1257(const std::string& arg, const std::string& what) {
  Utf8Decoder d;
  std::vector<mirelo::WCHAR> units;
  std::vector<std::size_t> offsets;
  d.Feed(arg.data(), arg.size(), units, offsets);
  d.Finish();
  return UnitsToCp1257(units, offsets, true, what);
}

mirelo::DWORD CompareFlags(const Options& o) {
  return (o.ignore_case ? kIgnoreCase : 0) | (o.string_sort ? kStringSort : 0);
}

}  // namespace

// ---- commands

int Locale(const Options& o) {
  std::vector<Item> chosen;
  if (o.args.empty()) chosen.assign(kItems, kItems + kItemCount);
  for (const std::string& a : o.args) {
    char* end = nullptr;
    errno = 0;
    const unsigned long number = std::strtoul(a.c_str(), &end, 0);
    const bool numeric = !a.empty() && *end == '\0' && errno == 0 && number <= 0xFFFFFFFFul;
    std::string wanted = a;
    std::transform(wanted.begin(), wanted.end(), wanted.begin(), [](unsigned char c) { return std::toupper(c); });
    if (wanted.rfind("LOCALE_", 0) != 0) wanted.insert(0, "LOCALE_");
    const Item* found = nullptr;
    for (int i = 0; i < kItemCount; ++i)
      if ((numeric && kItems[i].number == (number & 0x7FFFFFFFul)) || (!numeric && wanted == kItems[i].name))
        found = &kItems[i];
    if (found == nullptr) Fail(2, "unknown locale item '" + a + "'");
    chosen.push_back(*found);
  }
  Output out(o.output);
  for (const Item& it : chosen) {
    char value[64];
    const int n = mirelo::GetLocaleInfoA(kLatvian, it.number, value, sizeof value);
    char head[64];
    std::snprintf(head, sizeof head, "0x%04X  %-30s ", static_cast<unsigned>(it.number), it.name);
    std::string line = head;
    line += Cp1257ToUtf8(value, n > 0 ? static_cast<std::size_t>(n - 1) : 0);
    line += '\n';
    out.Write(line);
  }
  out.Commit();
  return 0;
}

int Sort(const Options& o) {
  // What CompareStringA compares: each line in code page 1257, ended by a
  // zero byte, in one buffer; line i starts at starts[i]. Code page 1257
  // input is its own form, its newlines turned into zero bytes. UTF-8 input
  // is converted line by line and then let go: every character of it has
  // passed through code page 1257 and back unchanged, so the forms give the
  // original lines back.
  std::string forms = ReadAll(OneInput(o));
  std::vector<std::uint32_t> starts;
  {
    Lines lines(forms);
    if (o.utf8) {
      std::string utf8;
      utf8.swap(forms);
      forms.reserve(utf8.size() + 1);
      Utf8Lines convert;
      starts.reserve(lines.size() + 1);
      for (std::size_t i = 0; i < lines.size(); ++i) {
        starts.push_back(static_cast<std::uint32_t>(forms.size()));
        convert.ToCp1257(utf8.data() + lines.start(i), lines.length(i), i + 1, forms);
        forms += '\0';
      }
      starts.push_back(static_cast<std::uint32_t>(forms.size()));
    } else {
      for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t end = lines.start(i) + std::size_t{lines.length(i)};
        if (end < forms.size()) forms[end] = '\0';
      }
      if (forms.empty() || forms.back() != '\0') forms += '\0';
      starts = lines.TakeStarts();
    }
  }
  const std::size_t n = starts.size() - 1;
  // CompareStringA takes a string's length as a 32-bit count.
  for (std::size_t i = 0; i < n; ++i)
    if (starts[i + 1] - starts[i] - 1 > 0x7FFFFFFFu)
      Fail(1, "line " + std::to_string(i + 1) + " is " + std::to_string(starts[i + 1] - starts[i] - 1) +
                  " bytes, past the 2147483647 that CompareStringA takes as a count");
  const std::vector<OrderedLine> order =
      OrderLines(forms.data(), starts, CompareFlags(o), o.counted, std::thread::hardware_concurrency() >= 2 ? 2 : 1);
  Output out(o.output);
  std::string utf8;
  constexpr std::size_t kAhead = 16;  // lines fetched into the cache ahead of their turn
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i + kAhead < order.size()) {
      Prefetch(forms.data() + order[i + kAhead].at);
      Prefetch(&starts[order[i + kAhead].line + 1]);
    }
    const OrderedLine& e = order[i];
    const std::size_t with_newline = starts[e.line + 1] - e.at;
    forms[e.at + with_newline - 1] = '\n';  // compared no more
    if (o.utf8) {
      utf8.clear();
      AppendCp1257AsUtf8(forms.data() + e.at, with_newline, utf8);
      out.Write(utf8);
    } else {
      out.Write(forms.data() + e.at, with_newline);
    }
  }
  out.Commit();
  return 0;
}

int Compare(const Options& o) {
  if (o.args.size() != 2) Fail(2, "takes two strings, A and B");
  const std::string a = Utf8ArgToCp1257(o.args[0], "A"), b = Utf8ArgToCp1257(o.args[1], "B");
  const int r = o.counted ? mirelo::CompareStringA(kLatvian, CompareFlags(o), a.data(), static_cast<int>(a.size()),
                                                   b.data(), static_cast<int>(b.size()))
                          : mirelo::CompareStringA(kLatvian, CompareFlags(o), a.c_str(), -1, b.c_str(), -1);
  Output out(o.output);
  out.Write(r == 1 ? "less\n" : r == 2 ? "equal\n" : "greater\n");
  out.Commit();
  return 0;
}

namespace {

// upper, lower, to-oem, from-oem: the bytes of the input, chunk by chunk.
int MapBytes(const Options& o, const std::function<void(const char*, char*, int)>& map) {
  const std::string input = OneInput(o);
  Output out(o.output);
  std::vector<char> buf;
  ReadChunks(input, [&](const char* p, std::size_t n) {
    buf.resize(n);
    map(p, buf.data(), static_cast<int>(n));
    out.Write(buf.data(), n);
  });
  out.Commit();
  return 0;
}

// upper and lower with --utf8: each line's code page 1257 form through
// `map`, written back as UTF-8. Nothing is written unless every line
// converts.
int MapUtf8Lines(const Options& o, void (*map)(char*, int)) {
  const std::string text = ReadAll(OneInput(o));
  const Lines lines(text);
  Utf8Lines convert;
  std::string result, form;
  result.reserve(text.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    form.clear();
    convert.ToCp1257(text.data() + lines.start(i), lines.length(i), i + 1, form);
    for (std::size_t at = 0; at < form.size(); at += kPiece)
      map(&form[at], static_cast<int>(std::min(kPiece, form.size() - at)));
    AppendCp1257AsUtf8(form.data(), form.size(), result);
    if (lines.start(i) + std::size_t{lines.length(i)} < text.size()) result += '\n';
  }
  Output out(o.output);
  out.Write(result);
  out.Commit();
  return 0;
}

}  // namespace

int Upper(const Options& o) {
  if (o.utf8) return MapUtf8Lines(o, [](char* d, int n) { mirelo::CharUpperBuffA(d, n); });
  return MapBytes(o, [](const char* s, char* d, int n) {
    std::memcpy(d, s, static_cast<std::size_t>(n));
    mirelo::CharUpperBuffA(d, n);
  });
}

int Lower(const Options& o) {
  if (o.utf8) return MapUtf8Lines(o, [](char* d, int n) { mirelo::CharLowerBuffA(d, n); });
  return MapBytes(o, [](const char* s, char* d, int n) {
    std::memcpy(d, s, static_cast<std::size_t>(n));
    mirelo::CharLowerBuffA(d, n);
  });
}

int ToOem(const Options& o) {
  return MapBytes(o, [](const char* s, char* d, int n) { mirelo::CharToOemBuffA(s, d, n); });
}

int FromOem(const Options& o) {
  return MapBytes(o, [](const char* s, char* d, int n) { mirelo::OemToCharBuffA(s, d, n); });
}

int Decode(const Options& o) {
  const std::string input = OneInput(o);
  Output out(o.output);
  ReadChunks(input, [&](const char* p, std::size_t n) { out.Write(Cp1257ToUtf8(p, n)); });
  out.Commit();
  return 0;
}

int Encode(const Options& o) {
  const std::string input = OneInput(o);
  // Standard output gets nothing unless the whole input converts.
  Output out(o.output, Output::kWhole);
  Utf8Decoder decoder;
  std::vector<mirelo::WCHAR> units;
  std::vector<std::size_t> offsets;
  ReadChunks(input, [&](const char* p, std::size_t n) {
    units.clear();
    offsets.clear();
    decoder.Feed(p, n, units, offsets);
    out.Write(UnitsToCp1257(units, offsets, o.strict, ""));
  });
  decoder.Finish();
  out.Commit();
  return 0;
}

}  // namespace mirelo_cli
