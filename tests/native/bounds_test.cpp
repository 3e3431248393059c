// Every function on buffers of exactly the size its contract names, each a
// heap block of its own: under AddressSanitizer (the sanitize preset) a read
// or write one byte past what a call may touch stops the test.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "mirelo/exports.h"

namespace {

using mirelo::WCHAR;

// An exact-size heap copy of n bytes.
std::unique_ptr<char[]> Exact(const char* bytes, size_t n) {
  // An empty input still gets a block of one byte, which stays uninitialized because memcpy then
  // copies nothing.
  std::unique_ptr<char[]> p(new char[n == 0 ? 1 : n]);
  std::memcpy(p.get(), bytes, n);
  return p;
}

std::string RandomBytes(std::mt19937& rng, size_t n, bool no_zero) {
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    char c = static_cast<char>(rng());
    // With no_zero set, the terminator added by c_str() is the only zero byte, so a length of -1
    // covers exactly n + 1 bytes.
    if (no_zero && c == 0) c = '-';
    s += c;
  }
  return s;
}

TEST(Bounds, LocaleValuesIntoExactBuffers) {
  for (mirelo::LCTYPE item = 1; item <= 0x5A; ++item) {
    const int needed = mirelo::GetLocaleInfoA(0x0426, item, nullptr, 0);
    // A short buffer takes a cut value and the call returns the bytes stored, so the result equals
    // size at every step: a value needing 3 bytes returns 1, 2 and 3.
    for (int size = 1; size <= needed; ++size) {
      std::unique_ptr<char[]> buf(new char[static_cast<size_t>(size)]);
      EXPECT_EQ(mirelo::GetLocaleInfoA(0x0426, item, buf.get(), size), size);
    }
  }
}

TEST(Bounds, ConversionsReadAndWriteOnlyTheirCounts) {
  std::mt19937 rng(7);
  for (size_t n = 0; n <= 64; ++n) {
    const std::string text = RandomBytes(rng, n, true);
    auto counted = Exact(text.data(), n);  // no terminator
    // wide and wide_z are filled by the first conversions and then serve as exact-size sources for
    // the way back, so the order of the calls matters.
    std::unique_ptr<WCHAR[]> wide(new WCHAR[n == 0 ? 1 : n]);
    const int in = static_cast<int>(n);
    EXPECT_EQ(mirelo::MultiByteToWideChar(0, 0, counted.get(), in, wide.get(), in), in);
    EXPECT_EQ(mirelo::MultiByteToWideChar(0, 0, counted.get(), in, nullptr, 0), in);
    auto terminated = Exact(text.c_str(), n + 1);
    std::unique_ptr<WCHAR[]> wide_z(new WCHAR[n + 1]);
    EXPECT_EQ(mirelo::MultiByteToWideChar(1257, 0, terminated.get(), -1, wide_z.get(), in + 1), in + 1);

    std::unique_ptr<char[]> back(new char[n == 0 ? 1 : n]);
    // The default byte and the flag get heap blocks of their own, so reading a second default byte
    // or storing more than one BOOL is caught as well.
    std::unique_ptr<char[]> def(new char[1]{'*'});
    std::unique_ptr<mirelo::BOOL> used(new mirelo::BOOL(7));
    EXPECT_EQ(mirelo::WideCharToMultiByte(0, 0, wide.get(), in, back.get(), in, def.get(), used.get()), in);
    // This holds for arbitrary nonzero bytes because those undefined in the code page also have
    // units that convert back to them.
    EXPECT_EQ(std::memcmp(back.get(), text.data(), n), 0);
    std::unique_ptr<char[]> back_z(new char[n + 1]);
    EXPECT_EQ(mirelo::WideCharToMultiByte(1257, 0, wide_z.get(), -1, back_z.get(), in + 1, nullptr, nullptr), in + 1);
    EXPECT_EQ(mirelo::WideCharToMultiByte(1257, 0, wide_z.get(), -1, nullptr, 0, nullptr, nullptr), in + 1);
  }
}

TEST(Bounds, ComparisonsStopAtTheCountOrTheZeroByte) {
  std::mt19937 rng(11);
  // Hyphen and apostrophe are weighed differently under word sort and string sort, and the zero
  // byte puts early ends inside the strings.
  const char pool[] = {'a', 'A', '-', '\'', 'b', 0};
  for (int c = 0; c < 20000; ++c) {
    std::string s[2];
    int counts[2];
    std::unique_ptr<char[]> p[2];
    for (int k = 0; k < 2; ++k) {
      const size_t len = rng() % 7;
      for (size_t i = 0; i < len; ++i) s[k] += pool[rng() % sizeof pool];
      // A counted string may hold zero bytes within its count and has no terminator after it; a -1
      // string ends at its first zero byte, perhaps well before the end of its block.
      if (rng() % 2) {
        counts[k] = static_cast<int>(len);
        p[k] = Exact(s[k].data(), len);
      } else {
        counts[k] = -1;
        p[k] = Exact(s[k].c_str(), len + 1);
        // Only the bytes up to the first zero byte may be read.
      }
    }
    const mirelo::DWORD flags = (rng() % 2 ? 1u : 0u) | (rng() % 2 ? 0x1000u : 0u);
    const int r = mirelo::CompareStringA(0x0426, flags, p[0].get(), counts[0], p[1].get(), counts[1]);
    // Only the range is checked: 1, 2 and 3 are less, equal and greater, while 0 would be a
    // failure. What matters here is which bytes are read.
    EXPECT_TRUE(r >= 1 && r <= 3);
  }
}

TEST(Bounds, SingleByteFunctionsStayInTheirBytes) {
  std::mt19937 rng(13);
  for (size_t n = 0; n <= 64; ++n) {
    const std::string any = RandomBytes(rng, n, false);
    const std::string text = RandomBytes(rng, n, true);
    const int in = static_cast<int>(n);

    // These bytes may include zeros, which the Buff forms must pass over: they stop at the count
    // alone.
    auto buf = Exact(any.data(), n);
    EXPECT_EQ(mirelo::CharUpperBuffA(buf.get(), in), in);
    EXPECT_EQ(mirelo::CharLowerBuffA(buf.get(), in), in);

    std::unique_ptr<char[]> dst(new char[n == 0 ? 1 : n]);
    EXPECT_EQ(mirelo::CharToOemBuffA(buf.get(), dst.get(), in), -1);
    EXPECT_EQ(mirelo::OemToCharBuffA(dst.get(), buf.get(), in), -1);

    // A zero-terminated source, a destination of exactly its length.
    auto src = Exact(text.c_str(), n + 1);
    // The string forms read n + 1 bytes but store n. For n > 0, copying the terminator too would
    // write one byte past dst.
    EXPECT_EQ(mirelo::CharToOemA(src.get(), dst.get()), -1);
    EXPECT_EQ(mirelo::OemToCharA(src.get(), dst.get()), -1);
    if (n > 0) {
      EXPECT_EQ(mirelo::CharUpperA(src.get()), src.get());
      EXPECT_EQ(mirelo::CharLowerA(src.get()), src.get());
    }
  }
}

}  // namespace
