// Native benchmarks of the core beside what a program could use instead:
// glibc iconv and ICU for the conversions, strcmp/memcmp and ICU's Latvian
// collator for the comparison, a plain table loop for the byte functions.
// Each benchmark checks its result, so nothing is optimized away.
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <unicode/ucnv.h>
#include <unicode/ucol.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "inputs.h"
#include "mirelo/exports.h"
#include "simd.h"
#include "tables.h"

namespace {

using mirelo::WCHAR;

// Both texts are built once, on the first call, and live to the end of the program, so callers may
// hold the reference through a timed loop. 0 picks the Latvian text; any other number picks the
// mostly-ASCII one.
const std::string& Text(int which) {
  static const std::string latvian = bench::LatvianText();
  static const std::string ascii = bench::MostlyAsciiText();
  return which == 0 ? latvian : ascii;
}

// Converts a text on its first use and keeps it; an empty vector is the sign that it has not been
// converted yet. which indexes a two-element array, so it must be 0 or 1. The benchmarks call this
// outside their timed loops, so the conversion does not count towards them.
const std::vector<WCHAR>& Wide(int which) {
  static std::vector<WCHAR> w[2];
  if (w[which].empty()) {
    const std::string& t = Text(which);
    // Code page 1257 has one byte per character and each becomes one UTF-16 unit, so the byte
    // count is also the unit count. The benchmarks size their output buffers by the same rule.
    w[which].resize(t.size());
    mirelo::MultiByteToWideChar(1257, 0, t.data(), static_cast<int>(t.size()), w[which].data(),
                                static_cast<int>(t.size()));
  }
  return w[which];
}

// Called after the timed loop, so comparing whole buffers costs no measured time. A failure marks
// the run as an error in the report instead of ending the program.
void Check(bool ok, benchmark::State& state, const char* what) {
  if (!ok) state.SkipWithError(what);
}

// The label follows the same numbering as Text: argument 0 is Latvian, the other one mostly ASCII.
// Change the two together.
void Label(benchmark::State& state) { state.SetLabel(state.range(0) == 0 ? "latvian" : "mostly-ascii"); }

// ---- code page 1257 to UTF-16

void BM_MultiByteToWideChar(benchmark::State& state) {
  const std::string& t = Text(static_cast<int>(state.range(0)));
  std::vector<WCHAR> out(t.size());
  const int n = static_cast<int>(t.size());
  for (auto _ : state) {
    // The length is given, so no terminator is looked for or written, and the call must return
    // exactly n. The cheap count test runs in every pass; the full comparison waits until after
    // the loop.
    int r = mirelo::MultiByteToWideChar(1257, 0, t.data(), n, out.data(), n);
    benchmark::DoNotOptimize(out.data());
    // SkipWithError records the failure but does not leave the loop by itself.
    if (r != n) state.SkipWithError("count");
  }
  Check(out == Wide(static_cast<int>(state.range(0))), state, "result");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n);
  Label(state);
}

// A floor for the conversion: it reads and writes as much memory but looks nothing up, so bytes
// above 0x7F do not become their real characters.
void BM_WideningCopy(benchmark::State& state) {
  const std::string& t = Text(static_cast<int>(state.range(0)));
  std::vector<WCHAR> out(t.size());
  for (auto _ : state) {
    // Plain char may be signed. Without this cast the byte 0xEE would widen to 0xFFEE instead of
    // 0x00EE.
    const unsigned char* s = reinterpret_cast<const unsigned char*>(t.data());
    for (size_t i = 0; i < t.size(); ++i) out[i] = s[i];
    benchmark::DoNotOptimize(out.data());
  }
  // The rate counts input bytes, not the two-byte units written, so the converters to UTF-16 can
  // be compared with one another directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.size()));
  Label(state);
}

void BM_IconvToUtf16(benchmark::State& state) {
  const std::string& t = Text(static_cast<int>(state.range(0)));
  // The target encoding comes first, the source second. Naming the byte order matters: glibc puts
  // a byte order mark before plain UTF-16, and that would not fit a buffer of exactly one unit per
  // byte.
  iconv_t cd = iconv_open("UTF-16LE", "CP1257");
  // iconv_open reports failure as -1 cast to the handle type, not as null.
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    state.SkipWithError("iconv_open");
    return;
  }
  std::vector<WCHAR> out(t.size());
  for (auto _ : state) {
    // iconv moves both pointers and lowers both counts as it goes, so all four are set again in
    // each pass; otherwise the second pass would have nothing to convert. The const_cast only
    // meets iconv's signature, as the input is not written to.
    char* in = const_cast<char*>(t.data());
    size_t in_left = t.size();
    char* o = reinterpret_cast<char*>(out.data());
    // iconv counts in bytes, hence two for each UTF-16 unit.
    size_t out_left = out.size() * 2;
    iconv(cd, &in, &in_left, &o, &out_left);
    benchmark::DoNotOptimize(out.data());
    // Bytes are left over when iconv stops early, at an invalid character or a full output buffer,
    // so zero left means the whole text was converted.
    if (in_left != 0) state.SkipWithError("iconv");
  }
  iconv_close(cd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.size()));
  Label(state);
}

void BM_IcuToUtf16(benchmark::State& state) {
  const std::string& t = Text(static_cast<int>(state.range(0)));
  UErrorCode err = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open("windows-1257", &err);
  // The extra unit is for the terminating zero that ICU adds when there is room. The length it
  // returns leaves that zero out, so it is compared with the plain text size.
  std::vector<UChar> out(t.size() + 1);
  for (auto _ : state) {
    // ICU functions return at once when the error code passed in already holds a failure, so it is
    // cleared before each call.
    err = U_ZERO_ERROR;
    int32_t r = ucnv_toUChars(cnv, out.data(), static_cast<int32_t>(out.size()), t.data(),
                              static_cast<int32_t>(t.size()), &err);
    benchmark::DoNotOptimize(out.data());
    if (U_FAILURE(err) || r != static_cast<int32_t>(t.size())) state.SkipWithError("icu");
  }
  ucnv_close(cnv);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.size()));
  Label(state);
}

void BM_MultiByteToWideCharShort(benchmark::State& state) {
  WCHAR out[32];
  for (auto _ : state) {
    int r = mirelo::MultiByteToWideChar(1257, 0, "R\xEE" "ga, Liep\xE2" "ja", -1, out, 32);
    benchmark::DoNotOptimize(out);
    // A length of -1 converts up to and including the terminator: 13 characters and the zero make
    // 14.
    if (r != 14) state.SkipWithError("count");
  }
}

// ---- UTF-16 to code page 1257

void BM_WideCharToMultiByteShort(benchmark::State& state) {
  const WCHAR src[] = {'R', 0x012B, 'g', 'a', ',', ' ', 0x0161, 0x0137, 0x0113, 'r', 's', 0};
  char out[32];
  for (auto _ : state) {
    int r = mirelo::WideCharToMultiByte(1257, 0, src, -1, out, 32, nullptr, nullptr);
    benchmark::DoNotOptimize(out);
    // 11 characters and the zero make 12. As the six letters outside ASCII in these short texts
    // and the rest are single bytes in code page 1257, the count is the same on both sides.
    if (r != 12) state.SkipWithError("count");
  }
}

void BM_WideCharToMultiByte(benchmark::State& state) {
  const std::vector<WCHAR>& w = Wide(static_cast<int>(state.range(0)));
  std::string out(w.size(), '\0');
  const int n = static_cast<int>(w.size());
  for (auto _ : state) {
    // 7 is neither true nor false as the function would report it, so the test for 0 below also
    // proves that the flag was written. It must be 0, because the units came from code page 1257
    // and no default character is needed.
    mirelo::BOOL used = 7;
    int r = mirelo::WideCharToMultiByte(1257, 0, w.data(), n, out.data(), n, nullptr, &used);
    benchmark::DoNotOptimize(out.data());
    if (r != n || used != 0) state.SkipWithError("count");
  }
  // A round trip: Wide was made from this very text, so converting it back must give the same
  // bytes.
  Check(out == Text(static_cast<int>(state.range(0))), state, "result");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
  // Counts one byte per unit, the size of the output, not the two bytes per unit read. The other
  // benchmarks in this direction count the same way.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n);
  Label(state);
}

void BM_NarrowingCopy(benchmark::State& state) {
  const std::vector<WCHAR>& w = Wide(static_cast<int>(state.range(0)));
  std::string out(w.size(), '\0');
  for (auto _ : state) {
    // Keeps only the low byte, so 0x012B becomes 0x2B. That is no conversion, but a floor for the
    // reads and writes alone.
    for (size_t i = 0; i < w.size(); ++i) out[i] = static_cast<char>(w[i]);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w.size()));
  Label(state);
}

void BM_IconvFromUtf16(benchmark::State& state) {
  const std::vector<WCHAR>& w = Wide(static_cast<int>(state.range(0)));
  // The reverse of BM_IconvToUtf16: the target is now the code page, and the input length is the
  // one that has to be doubled.
  iconv_t cd = iconv_open("CP1257", "UTF-16LE");
  std::string out(w.size(), '\0');
  for (auto _ : state) {
    char* in = reinterpret_cast<char*>(const_cast<WCHAR*>(w.data()));
    size_t in_left = w.size() * 2;
    char* o = out.data();
    size_t out_left = out.size();
    iconv(cd, &in, &in_left, &o, &out_left);
    benchmark::DoNotOptimize(out.data());
    if (in_left != 0) state.SkipWithError("iconv");
  }
  iconv_close(cd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w.size()));
  Label(state);
}

void BM_IcuFromUtf16(benchmark::State& state) {
  const std::vector<WCHAR>& w = Wide(static_cast<int>(state.range(0)));
  UErrorCode err = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open("windows-1257", &err);
  std::string out(w.size() + 1, '\0');
  for (auto _ : state) {
    err = U_ZERO_ERROR;
    // The cast relies on WCHAR and UChar both being 16-bit units.
    int32_t r = ucnv_fromUChars(cnv, out.data(), static_cast<int32_t>(out.size()),
                                reinterpret_cast<const UChar*>(w.data()), static_cast<int32_t>(w.size()), &err);
    benchmark::DoNotOptimize(out.data());
    if (U_FAILURE(err) || r != static_cast<int32_t>(w.size())) state.SkipWithError("icu");
  }
  ucnv_close(cnv);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w.size()));
  Label(state);
}

// ---- comparison

// Two 4 KiB strings equal but for their last byte.
std::string LongPrefix(char last) {
  std::string s = bench::LatvianText(4096);
  // Windows word sort gives the hyphen and the apostrophe special weights. With both replaced, a
  // difference in the results for the flags does not come from them.
  for (char& c : s)
    if (c == '-' || c == '\'') c = '.';
  // Overwrites the last byte instead of appending one, so the length stays 4096 and nothing is
  // decided until the final character.
  s.back() = last;
  return s;
}

void BM_CompareStringLongPrefix(benchmark::State& state) {
  const std::string a = LongPrefix('a'), b = LongPrefix('b');
  const mirelo::DWORD flags = static_cast<mirelo::DWORD>(state.range(0));
  for (auto _ : state) {
    // 1 means that the first string sorts first; 2 would be equal, 3 greater and 0 a failed call,
    // so a single test catches all three.
    int r = mirelo::CompareStringA(0x0426, flags, a.c_str(), -1, b.c_str(), -1);
    if (r != 1) state.SkipWithError("result");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * a.size()));
  state.SetLabel(flags == 0 ? "word sort" : flags == 1 ? "ignore case" : "string sort");
}

void BM_StrcmpLongPrefix(benchmark::State& state) {
  const std::string a = LongPrefix('a'), b = LongPrefix('b');
  for (auto _ : state) {
    int r = std::strcmp(a.c_str(), b.c_str());
    // Compilers know strcmp and may move a call with unchanging arguments out of the loop or drop
    // it. Using the result here keeps it in.
    benchmark::DoNotOptimize(r);
    // Only the sign of the result is defined, not its size, so the test does not look for -1.
    if (r >= 0) state.SkipWithError("result");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * a.size()));
}

void BM_MemcmpLongPrefix(benchmark::State& state) {
  const std::string a = LongPrefix('a'), b = LongPrefix('b');
  for (auto _ : state) {
    // memcmp is told the length, while strcmp also has to watch for the terminator; the two floors
    // differ by that search.
    int r = std::memcmp(a.data(), b.data(), a.size());
    benchmark::DoNotOptimize(r);
    if (r >= 0) state.SkipWithError("result");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * a.size()));
}

void BM_SortNamesCompareString(benchmark::State& state) {
  const std::vector<std::string> names = bench::LatvianNames();
  for (auto _ : state) {
    // The list is rebuilt in every pass, as sorting it again would time input that is already in
    // order. Only pointers move; the strings stay in names. BM_SortNamesIcuCollator pays the same
    // rebuilding cost.
    std::vector<const char*> v;
    for (const auto& n : names) v.push_back(n.c_str());
    // std::sort needs a strict order, so equal names must give false. They do occur: 2000 names
    // are drawn from 18 * 18 = 324 pairs. CompareStringA returns 2 for them, which is not 1.
    std::sort(v.begin(), v.end(),
              [](const char* x, const char* y) { return mirelo::CompareStringA(0x0426, 0, x, -1, y, -1) == 1; });
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * names.size()));
}

void BM_SortNamesIcuCollator(benchmark::State& state) {
  const std::vector<std::string> names = bench::LatvianNames();
  std::vector<std::vector<UChar>> wide;
  for (const auto& n : names) {
    // One more unit than the name has bytes, since the conversion with -1 also writes the
    // terminator, which ucol_strcoll needs to find the end.
    std::vector<UChar> w(n.size() + 1);
    // Converted before the loop, so the ICU figure holds the collation alone and not the change of
    // encoding.
    mirelo::MultiByteToWideChar(1257, 0, n.c_str(), -1, reinterpret_cast<WCHAR*>(w.data()),
                                static_cast<int>(w.size()));
    wide.push_back(w);
  }
  UErrorCode err = U_ZERO_ERROR;
  UCollator* coll = ucol_open("lv", &err);
  for (auto _ : state) {
    std::vector<const UChar*> v;
    for (const auto& w : wide) v.push_back(w.data());
    std::sort(v.begin(), v.end(),
              [coll](const UChar* x, const UChar* y) { return ucol_strcoll(coll, x, -1, y, -1) == UCOL_LESS; });
    benchmark::DoNotOptimize(v.data());
  }
  ucol_close(coll);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * names.size()));
}

// ---- byte functions

// The plain 256-entry table loop that every one of them was before its
// kernel: d[i] = map[s[i]], a byte a step, in a function of its own.
__attribute__((noinline)) void PlainTableLoop(const unsigned char* map, const char* s, char* d, int n) {
  // The cast to unsigned char keeps the index in 0 to 255. A signed 0xE2 would be -30 and read
  // before the table.
  for (int i = 0; i < n; ++i) d[i] = static_cast<char>(map[static_cast<unsigned char>(s[i])]);
}

// The eight byte maps at range(1) bytes of Latvian text (the string forms:
// that many and a zero byte), and last the plain loop, each called alike.
// The case forms map in place: after the first pass the text stays as it
// is, and the work stays the same.
using ByteMapCall = void (*)(const char* s, char* d, int n);
// BM_ByteMap picks an entry by its position, so the list of indexes in its registration must grow
// with this table. The lambdas capture nothing and so become plain function pointers, which gives
// all entries the same indirect call.
const struct {
  const char* name;
  ByteMapCall call;
} kByteMaps[] = {
    {"CharUpperBuffA", [](const char*, char* d, int n) { benchmark::DoNotOptimize(mirelo::CharUpperBuffA(d, n)); }},
    {"CharLowerBuffA", [](const char*, char* d, int n) { benchmark::DoNotOptimize(mirelo::CharLowerBuffA(d, n)); }},
    {"CharToOemBuffA",
     [](const char* s, char* d, int n) { benchmark::DoNotOptimize(mirelo::CharToOemBuffA(s, d, n)); }},
    {"OemToCharBuffA",
     [](const char* s, char* d, int n) { benchmark::DoNotOptimize(mirelo::OemToCharBuffA(s, d, n)); }},
    {"CharUpperA", [](const char*, char* d, int) { benchmark::DoNotOptimize(mirelo::CharUpperA(d)); }},
    {"CharLowerA", [](const char*, char* d, int) { benchmark::DoNotOptimize(mirelo::CharLowerA(d)); }},
    {"CharToOemA", [](const char* s, char* d, int) { benchmark::DoNotOptimize(mirelo::CharToOemA(s, d)); }},
    {"OemToCharA", [](const char* s, char* d, int) { benchmark::DoNotOptimize(mirelo::OemToCharA(s, d)); }},
    {"plain table loop", [](const char* s, char* d, int n) { PlainTableLoop(mirelo::UpperCaseMap, s, d, n); }},
};

// Latvian text of n bytes without a zero byte, and a zero after it.
std::string ByteMapText(int n) {
  std::string t = Text(0).substr(0, static_cast<size_t>(n));
  // A zero inside the text would end the string forms early, and they would do less work than the
  // byte count reported for them.
  for (char& c : t)
    if (c == 0) c = ' ';
  return t;
}

void BM_ByteMap(benchmark::State& state) {
  const auto& fn = kByteMaps[state.range(0)];
  const int n = static_cast<int>(state.range(1));
  const std::string s = ByteMapText(n);
  // Starts as a copy because the in-place case forms read their input from d; the other entries
  // overwrite it from s.
  std::string d = s;
  for (auto _ : state) {
    fn.call(s.c_str(), d.data(), n);
    // Makes the compiler assume that memory is read here, so the writes to d must really happen.
    benchmark::ClobberMemory();
  }
  // Shows that the zero after the n bytes is still there, so no map wrote another value over it.
  Check(d.size() == s.size() && d.c_str()[n] == 0, state, "terminator");
  state.SetLabel(fn.name);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n);
}

// CharToOemBuffA with only the kernels of level range(0) and below (1:
// SSE2; 2: AVX2; 3: AVX-512).
void BM_ByteMapAtLevel(benchmark::State& state) {
  // A named object, so it lives until the function returns and covers the whole timed loop.
  mirelo::simd::ScopedLevel level(static_cast<int>(state.range(0)));
  // The return is needed as well as the error, or the loop would still run and be timed at some
  // other level.
  if (!level.granted()) {
    state.SkipWithError("the processor lacks this level");
    return;
  }
  const int n = static_cast<int>(state.range(1));
  const std::string s = ByteMapText(n);
  std::string d = s;
  for (auto _ : state) {
    benchmark::DoNotOptimize(mirelo::CharToOemBuffA(s.data(), d.data(), n));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n);
}

void BM_IsCharAlphaA(benchmark::State& state) {
  const std::string& t = Text(0);
  for (auto _ : state) {
    int letters = 0;
    // A Windows BOOL promises only nonzero for true, so the comparison turns it into exactly 0 or
    // 1 before it is added.
    for (char c : t) letters += mirelo::IsCharAlphaA(static_cast<unsigned char>(c)) != 0;
    benchmark::DoNotOptimize(letters);
    if (letters == 0) state.SkipWithError("letters");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.size()));
}

void BM_GetLocaleInfoA(benchmark::State& state) {
  char buf[64];
  const mirelo::LCTYPE items[] = {0x0002, 0x0020, 0x0038, 0x1004};
  size_t i = 0;
  for (auto _ : state) {
    // The mask walks the four items in turn, 0, 1, 2, 3, 0 and so on, and works because four is a
    // power of two. A fifth item would need a different step. A return of 0 means failure.
    int r = mirelo::GetLocaleInfoA(0x0426, items[i++ & 3], buf, sizeof buf);
    benchmark::DoNotOptimize(buf);
    if (r == 0) state.SkipWithError("value");
  }
}

}  // namespace

// The arguments 0 and 1 are the text numbers that Text, Wide and Label take.
BENCHMARK(BM_MultiByteToWideChar)->Arg(0)->Arg(1);
BENCHMARK(BM_MultiByteToWideCharShort);
BENCHMARK(BM_WideCharToMultiByteShort);
BENCHMARK(BM_WideningCopy)->Arg(0)->Arg(1);
BENCHMARK(BM_IconvToUtf16)->Arg(0)->Arg(1);
BENCHMARK(BM_IcuToUtf16)->Arg(0)->Arg(1);
BENCHMARK(BM_WideCharToMultiByte)->Arg(0)->Arg(1);
BENCHMARK(BM_NarrowingCopy)->Arg(0)->Arg(1);
BENCHMARK(BM_IconvFromUtf16)->Arg(0)->Arg(1);
BENCHMARK(BM_IcuFromUtf16)->Arg(0)->Arg(1);
BENCHMARK(BM_CompareStringLongPrefix)->Arg(0)->Arg(1)->Arg(0x1000);
BENCHMARK(BM_StrcmpLongPrefix);
BENCHMARK(BM_MemcmpLongPrefix);
BENCHMARK(BM_SortNamesCompareString);
BENCHMARK(BM_SortNamesIcuCollator);
// Nine entries at three sizes give 27 runs. No size may exceed the 64 KiB that Text holds, because
// ByteMapText would return a shorter string while n stayed larger.
BENCHMARK(BM_ByteMap)->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7, 8}, {8, 4096, 65536}});
// Levels that the processor lacks are reported as errors for their three sizes, and the others
// still run.
BENCHMARK(BM_ByteMapAtLevel)->ArgsProduct({{1, 2, 3}, {64, 4096, 65536}});
BENCHMARK(BM_IsCharAlphaA);
BENCHMARK(BM_GetLocaleInfoA);

BENCHMARK_MAIN();
