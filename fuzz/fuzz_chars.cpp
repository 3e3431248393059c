// The case and OEM functions on any bytes and counts: they write exactly
// the bytes they may (no terminator for the OEM strings), keep zero bytes
// and lengths, agree between the character, string and Buff forms, and
// case mapping is idempotent.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "guarded.h"
#include "mirelo/exports.h"

namespace {

using CaseFn = char* (*)(char*);
using BuffFn = std::int32_t (*)(char*, std::int32_t);
using OemFn = mirelo::BOOL (*)(const char*, char*);
using OemBuffFn = mirelo::BOOL (*)(const char*, char*, std::int32_t);

char Map(CaseFn f, char c) {
  return static_cast<char>(reinterpret_cast<std::uintptr_t>(f(reinterpret_cast<char*>(static_cast<std::uintptr_t>(
      static_cast<unsigned char>(c))))));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const int which = in.ConsumeIntegralInRange<int>(0, 3);
  std::vector<char> text = in.ConsumeBytes<char>(in.ConsumeIntegralInRange<std::size_t>(0, 200));
  const int len = static_cast<int>(text.size());
  const int n = in.ConsumeIntegralInRange<int>(-3, len);

  if (which < 2) {
    const CaseFn one = which == 0 ? mirelo::CharUpperA : mirelo::CharLowerA;
    const BuffFn buff = which == 0 ? mirelo::CharUpperBuffA : mirelo::CharLowerBuffA;
    // Buff form: exactly n bytes, each the character form's answer.
    mfuzz::Canaried<char> b(text.size(), 'x');
    for (std::size_t i = 0; i < text.size(); ++i) b.at(i) = text[i];
    MFUZZ_CHECK(buff(b.data(), n) == n);
    for (int i = 0; i < len; ++i) {
      const char want = i < n ? Map(one, text[static_cast<std::size_t>(i)]) : text[static_cast<std::size_t>(i)];
      MFUZZ_CHECK(b[static_cast<std::size_t>(i)] == want);
      MFUZZ_CHECK(Map(one, want) == Map(one, text[static_cast<std::size_t>(i)]));  // idempotent
      MFUZZ_CHECK((want == 0) == (text[static_cast<std::size_t>(i)] == 0));
    }
    // String form: up to the first zero byte, which stays.
    std::vector<char> s = text;
    s.push_back(0);
    s.push_back('q');
    std::vector<char> orig = s;
    if (reinterpret_cast<std::uintptr_t>(s.data()) > 0xFF) {
      MFUZZ_CHECK(one(s.data()) == s.data());
      bool before_zero = true;
      for (std::size_t i = 0; i < s.size(); ++i) {
        if (orig[i] == 0) before_zero = false;
        MFUZZ_CHECK(s[i] == (before_zero ? Map(one, orig[i]) : orig[i]));
      }
    }
    // The letter tests agree with the maps.
    for (char c : text) {
      const int v = static_cast<unsigned char>(c);
      const bool up = mirelo::IsCharUpperA(v) != 0, lo = mirelo::IsCharLowerA(v) != 0;
      const bool alpha = mirelo::IsCharAlphaA(v) != 0;
      MFUZZ_CHECK(!(up && lo));
      MFUZZ_CHECK((up || lo) == alpha);
      if (up) MFUZZ_CHECK(Map(mirelo::CharUpperA, c) == c && Map(mirelo::CharLowerA, c) != c);
      MFUZZ_CHECK(mirelo::IsCharAlphaA(v | 0x7FFFFF00) == mirelo::IsCharAlphaA(v));
    }
    return 0;
  }

  const OemFn str = which == 2 ? mirelo::CharToOemA : mirelo::OemToCharA;
  const OemBuffFn buff = which == 2 ? mirelo::CharToOemBuffA : mirelo::OemToCharBuffA;
  mfuzz::Canaried<char> d(text.size(), 'x');
  MFUZZ_CHECK(buff(text.data(), d.data(), n) == -1);
  MFUZZ_CHECK(d.OnlyWritten(n > 0 ? static_cast<std::size_t>(n) : 0));
  for (int i = 0; i < n; ++i) MFUZZ_CHECK((d[static_cast<std::size_t>(i)] == 0) == (text[static_cast<std::size_t>(i)] == 0));
  // The string form writes the bytes before the zero byte, and no terminator.
  std::vector<char> s = text;
  s.push_back(0);
  std::size_t zero = 0;
  while (s[zero] != 0) ++zero;
  mfuzz::Canaried<char> ds(text.size() + 1, 'x');
  MFUZZ_CHECK(str(s.data(), ds.data()) == -1);
  MFUZZ_CHECK(ds.OnlyWritten(zero));
  mfuzz::Canaried<char> db(text.size() + 1, 'x');
  buff(s.data(), db.data(), static_cast<int>(zero));
  for (std::size_t i = 0; i < zero; ++i) MFUZZ_CHECK(ds[i] == db[i]);
  return 0;
}
