// The text commands: locale values, comparing as CompareStringA does, case
// and OEM conversion, and code page 1257 to and from UTF-8, all on the
// same core as mirelo.dll. Sorting is in sort.cpp.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "commands.h"
#include "files.h"
#include "locale_items.h"
#include "mirelo/exports.h"
#include "text_commands.h"
#include "utf8.h"

namespace mirelo_cli {

// ---- commands

int Locale(const Options& o) {
  std::vector<LocaleItem> chosen;
  if (o.args.empty()) chosen.assign(kLocaleItems, kLocaleItems + kLocaleItemCount);
  for (const std::string& a : o.args) {
    char* end = nullptr;
    errno = 0;
    // Base 0 takes decimal, 0x for hexadecimal and a leading 0 for octal. The argument counts as a
    // number only if it is used up to its end and fits 32 bits; otherwise it is looked up as a
    // name.
    const unsigned long number = std::strtoul(a.c_str(), &end, 0);
    const bool numeric = !a.empty() && *end == '\0' && errno == 0 && number <= 0xFFFFFFFFul;
    std::string wanted = a;
    std::transform(wanted.begin(), wanted.end(), wanted.begin(), [](unsigned char c) { return std::toupper(c); });
    // Added after the change to upper case, so that "slist" and "locale_slist" both look for
    // "LOCALE_SLIST".
    if (wanted.rfind("LOCALE_", 0) != 0) wanted.insert(0, "LOCALE_");
    const LocaleItem* found = nullptr;
    // A number is matched without its top bit, so 0x80000014 looks for item 0x14. The loop runs to
    // the end, and the last match counts.
    for (int i = 0; i < kLocaleItemCount; ++i)
      if ((numeric && kLocaleItems[i].number == (number & 0x7FFFFFFFul)) || (!numeric && wanted == kLocaleItems[i].name))
        found = &kLocaleItems[i];
    if (found == nullptr) Fail(2, "unknown locale item '" + a + "'");
    chosen.push_back(*found);
  }
  // Made after the arguments are resolved, so an unknown item fails before there is any output.
  Output out(o.output);
  for (const LocaleItem& it : chosen) {
    char value[64];
    const int n = mirelo::GetLocaleInfoA(kLatvian, it.number, value, sizeof value);
    char head[64];
    std::snprintf(head, sizeof head, "0x%04X  %-30s ", static_cast<unsigned>(it.number), it.name);
    std::string line = head;
    // The count returned includes the closing null, hence n - 1; a result of 0 or less prints an
    // empty value.
    line += Cp1257ToUtf8(value, n > 0 ? static_cast<std::size_t>(n - 1) : 0);
    line += '\n';
    out.Write(line);
  }
  out.Commit();
  return 0;
}

int Compare(const Options& o) {
  if (o.args.size() != 2) Fail(2, "takes two strings, A and B");
  const std::string a = Utf8ArgToCp1257(o.args[0], "A"), b = Utf8ArgToCp1257(o.args[1], "B");
  // With `counted` the lengths are passed; otherwise -1 has the call find the ends by the null
  // that c_str() supplies.
  const int r = o.counted ? mirelo::CompareStringA(kLatvian, CompareFlags(o), a.data(), static_cast<int>(a.size()),
                                                   b.data(), static_cast<int>(b.size()))
                          : mirelo::CompareStringA(kLatvian, CompareFlags(o), a.c_str(), -1, b.c_str(), -1);
  Output out(o.output);
  out.Write(r == mirelo::kLessThan ? "less\n" : r == mirelo::kEqual ? "equal\n" : "greater\n");
  out.Commit();
  // The order is told by the text alone; the exit status is 0 for all three answers.
  return 0;
}

namespace {

// upper, lower, to-oem, from-oem: the bytes of the input, chunk by chunk.
int MapBytes(const Options& o, const std::function<void(const char*, char*, int)>& map) {
  // `map` takes source, destination and count, and must give one byte for each byte, independent
  // of its neighbours: chunks end at arbitrary places, and buf has exactly the chunk's size.
  const std::string input = OneInput(o);
  Output out(o.output);
  std::vector<char> buf;
  ReadChunks(input, [&](const char* p, std::size_t n) {
    buf.resize(n);
    map(p, buf.data(), static_cast<int>(n));
    out.Write(buf.data(), n);
  });
  // Reached only when every chunk has been mapped; a failure on the way leaves without it.
  out.Commit();
  return 0;
}

// The UTF-8 lines of the input, each in its code page 1257 form handed to
// `take(form, result)`, which appends the line's output; their newlines
// kept. Nothing is written unless every line converts.
template <class Take>
int ConvertUtf8Lines(const Options& o, Take take) {
  const std::string text = ReadAll(OneInput(o));
  const Lines lines(text);
  Utf8Lines convert(o.replace);
  std::string result, form;
  // Only a first guess. Code page 1257 output is no longer than its UTF-8 input, and `result`
  // grows by itself if a mapping needs more.
  result.reserve(text.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // ToCp1257 appends, so without this each line would carry the ones before it.
    form.clear();
    convert.ToCp1257(text.data() + lines.start(i), lines.length(i), i + 1, form);
    take(form, result);
    if (lines.start(i) + std::size_t{lines.length(i)} < text.size()) result += '\n';
  }
  Output out(o.output);
  out.Write(result);
  out.Commit();
  // The count is complete only after the last line, and is reported once the output is committed.
  ReportReplaced(o, convert.replaced());
  return 0;
}

// upper and lower with --utf8: each line's form through `map`, written
// back as UTF-8.
int MapUtf8Lines(const Options& o, void (*map)(char*, int)) {
  // The form is changed in place, then written back as UTF-8. An empty line skips the loop and
  // still keeps its newline.
  return ConvertUtf8Lines(o, [map](std::string& form, std::string& result) {
    // The pieces keep each count within an int. A cut cannot split a character, since each is one
    // byte here.
    for (std::size_t at = 0; at < form.size(); at += kPiece)
      map(&form[at], static_cast<int>(std::min(kPiece, form.size() - at)));
    AppendCp1257AsUtf8(form.data(), form.size(), result);
  });
}

}  // namespace

void ReportReplaced(const Options& o, std::size_t replaced) {
  if (replaced != 0)
    std::fprintf(stderr, "mirelo %s: replaced %zu character%s that code page 1257 lacks with \"?\"\n", o.command,
                 replaced, replaced == 1 ? "" : "s");
}

int Upper(const Options& o) {
  if (o.utf8) return MapUtf8Lines(o, [](char* d, int n) { mirelo::CharUpperBuffA(d, n); });
  // The case functions work in place, so the chunk is copied to the output buffer first; the OEM
  // conversions below take a source and a destination instead.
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
  // Every byte of code page 1257 is a whole character, so chunks decode on their own, with no
  // state carried over as Utf8Decoder needs.
  ReadChunks(input, [&](const char* p, std::size_t n) { out.Write(Cp1257ToUtf8(p, n)); });
  out.Commit();
  return 0;
}

int Encode(const Options& o) {
  // The form is the output already; ConvertUtf8Lines adds the newlines.
  return ConvertUtf8Lines(o, [](const std::string& form, std::string& result) { result += form; });
}

}  // namespace mirelo_cli
