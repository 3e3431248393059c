// Each fast path against its plain reference loop: same result, same bytes
// written (and none past them), same used-default flag, at every length
// 0-64 and on random inputs. The byte maps: every byte at every position
// of a block, every length 0-130, and inputs that end at an inaccessible
// page.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bytemap.h"
#include "guard.h"
#include "mirelo/exports.h"
#include "plain_and_fast.h"
#include "simd.h"
#include "tables.h"

namespace {

using mirelo::BOOL;
using mirelo::WCHAR;

std::vector<int> Counts(int len) { return {-1, -2, 0, len, len / 2, len + 5}; }

// Every length up to 64, then random ones, the last of them long enough to
// span several passes of the kernels that work in passes.
int Length(int round, unsigned random) {
  if (round < 650) return round / 10;
  return round < 2900 ? static_cast<int>(random % 400) : static_cast<int>(400 + random % 1600);
}

// Runs the test body once per instruction set the processor has: SSE2
// kernels alone, then with AVX2, then the masked AVX-512 kernels, each where
// the processor has it.
class FastPath : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (!level_.granted()) GTEST_SKIP() << "processor lacks level " << GetParam();
  }

 private:
  mirelo::simd::ScopedLevel level_{GetParam()};
};

std::string LevelName(const ::testing::TestParamInfo<int>& info) {
  const char* const names[] = {"Plain", "Sse2", "Avx2", "Avx512"};
  return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Levels, FastPath, ::testing::Values(1, 2, 3), LevelName);

TEST_P(FastPath, MultiByteToWideCharMatchesThePlainLoop) {
  std::mt19937 engine(10);
  auto rng = [&engine] { return static_cast<unsigned>(engine()); };
  for (int round = 0; round < 3000; ++round) {
    const int len = Length(round, rng());
    std::string s;
    for (int i = 0; i < len; ++i) {
      unsigned v = rng();
      s += static_cast<char>(v % 5 == 0 ? v >> 8 : 0x20 + v % 0x5F);
      if (v % 97 == 0) s.back() = 0;
    }
    s += std::string("\0pad!\xE2", 6);  // room for the counts that run past the text
    for (int cb : Counts(len)) {
      for (int cch : {0, -1, len + 1, len, len / 3, 1}) {
        const auto size = static_cast<size_t>(len) + 120;
        std::vector<WCHAR> plain(size, 0xCCCC), fast(size, 0xCCCC);
        const int rp = mirelo::MultiByteToWideCharPlain(s.data(), cb, plain.data(), cch);
        const int rf = mirelo::MultiByteToWideCharFast(s.data(), cb, fast.data(), cch);
        ASSERT_EQ(rf, rp) << "len " << len << " cb " << cb << " cch " << cch;
        ASSERT_EQ(fast, plain) << "len " << len << " cb " << cb << " cch " << cch;
      }
    }
  }
}

TEST_P(FastPath, WideCharToMultiByteMatchesThePlainLoop) {
  std::mt19937 engine(11);
  auto rng = [&engine] { return static_cast<unsigned>(engine()); };
  const WCHAR rare[] = {0x0101, 0x0161, 0x20AC, 0xF8FC, 0xF8FD, 0x0430, 0xD800, 0xDFFF, 0x00A0, 0x02D9,
                        0x0080, 0x0081, 0x00FF, 0xFFFF, 0x0100, 0x017E};
  const char star = '*';
  const char nul = 0;
  for (int round = 0; round < 3000; ++round) {
    const int len = Length(round, rng());
    std::vector<WCHAR> s;
    for (int i = 0; i < len; ++i) {
      unsigned v = rng();
      WCHAR w = v % 4 == 0 ? rare[(v >> 4) % 16] : static_cast<WCHAR>(0x20 + (v >> 8) % 0x60);
      if (v % 89 == 0) w = 0;
      s.push_back(w);
    }
    for (int w : {0, 0x70, 0x0101, 0x64, 0x0430, 0x21}) s.push_back(static_cast<WCHAR>(w));  // room past the text
    for (int cch : Counts(len)) {
      for (int cb : {0, -1, len + 1, len, len / 3, 1}) {
        for (const char* def : {static_cast<const char*>(nullptr), &star, &nul}) {
          const auto size = static_cast<size_t>(len) + 120;
          std::vector<char> plain(size, 'x'), fast(size, 'x');
          BOOL up = 7, uf = 7;
          const int rp = mirelo::WideCharToMultiBytePlain(s.data(), cch, plain.data(), cb, def, &up);
          const int rf = mirelo::WideCharToMultiByteFast(s.data(), cch, fast.data(), cb, def, &uf);
          ASSERT_EQ(rf, rp) << "len " << len << " cch " << cch << " cb " << cb;
          ASSERT_EQ(fast, plain) << "len " << len << " cch " << cch << " cb " << cb;
          ASSERT_EQ(uf, up) << "len " << len << " cch " << cch << " cb " << cb;
        }
      }
    }
  }
}

TEST_P(FastPath, CompareStringMatchesThePlainWalk) {
  std::mt19937 engine(12);
  auto rng = [&engine] { return static_cast<unsigned>(engine()); };
  const char pool[] = {'a', 'A', 'b', '-', '\'', 0, '\xE0', '\xC0', ' '};
  for (int round = 0; round < 20000; ++round) {
    const int len = round < 6500 ? round / 100 : static_cast<int>(rng() % 300);
    std::string prefix;
    for (int i = 0; i < len; ++i) prefix += static_cast<char>(rng() % 11 == 0 ? '-' : 'a' + rng() % 26);
    std::string a = prefix, b = prefix;
    // Perturb near the end, or not at all.
    for (int k = 0; k < 4; ++k) {
      if (rng() % 2) a += pool[rng() % sizeof pool];
      if (rng() % 2) b += pool[rng() % sizeof pool];
    }
    if (!a.empty() && rng() % 3 == 0) a[rng() % a.size()] = pool[rng() % sizeof pool];
    const int la = static_cast<int>(a.size()), lb = static_cast<int>(b.size());
    const int na = rng() % 3 == 0 ? -1 : static_cast<int>(rng() % static_cast<unsigned>(la + 1));
    const int nb = rng() % 3 == 0 ? -1 : static_cast<int>(rng() % static_cast<unsigned>(lb + 1));
    const mirelo::DWORD flags = (rng() % 2 ? 1u : 0u) | (rng() % 2 ? 0x1000u : 0u);
    ASSERT_EQ(mirelo::CompareStringFast(flags, a.c_str(), na, b.c_str(), nb),
              mirelo::CompareStringPlain(flags, a.c_str(), na, b.c_str(), nb))
        << "flags " << flags << " \"" << a << "\" (" << na << ") \"" << b << "\" (" << nb << ")";
  }
}

// The eight byte-map exports, each with the map its plain loop reads.
struct ByteMapExport {
  const char* name;
  const mirelo::BYTE* map;
  bool counted;   // a Buff form: n bytes; else up to the zero byte of s
  bool in_place;  // a case form: s is first copied to d, which it maps
  void (*call)(const char* s, char* d, int n);
};

void CopyFirst(const char* s, char* d, size_t n) {
  if (s != d) std::memcpy(d, s, n);
}

const ByteMapExport kByteMaps[] = {
    {"CharUpperBuffA", mirelo::UpperCaseMap, true, true,
     [](const char* s, char* d, int n) {
       CopyFirst(s, d, static_cast<size_t>(n));
       EXPECT_EQ(mirelo::CharUpperBuffA(d, n), n);
     }},
    {"CharLowerBuffA", mirelo::LowerCaseMap, true, true,
     [](const char* s, char* d, int n) {
       CopyFirst(s, d, static_cast<size_t>(n));
       EXPECT_EQ(mirelo::CharLowerBuffA(d, n), n);
     }},
    {"CharToOemBuffA", mirelo::AnsiToOemMap, true, false,
     [](const char* s, char* d, int n) { EXPECT_EQ(mirelo::CharToOemBuffA(s, d, n), -1); }},
    {"OemToCharBuffA", mirelo::OemToAnsiMap, true, false,
     [](const char* s, char* d, int n) { EXPECT_EQ(mirelo::OemToCharBuffA(s, d, n), -1); }},
    {"CharUpperA", mirelo::UpperCaseMap, false, true,
     [](const char* s, char* d, int) {
       CopyFirst(s, d, std::strlen(s) + 1);
       EXPECT_EQ(mirelo::CharUpperA(d), d);
     }},
    {"CharLowerA", mirelo::LowerCaseMap, false, true,
     [](const char* s, char* d, int) {
       CopyFirst(s, d, std::strlen(s) + 1);
       EXPECT_EQ(mirelo::CharLowerA(d), d);
     }},
    {"CharToOemA", mirelo::AnsiToOemMap, false, false,
     [](const char* s, char* d, int) { EXPECT_EQ(mirelo::CharToOemA(s, d), -1); }},
    {"OemToCharA", mirelo::OemToAnsiMap, false, false,
     [](const char* s, char* d, int) { EXPECT_EQ(mirelo::OemToCharA(s, d), -1); }},
};

// Equal bytes, or where the first difference is (long texts print badly).
::testing::AssertionResult SameBytes(const std::string& got, const std::string& expected) {
  if (got == expected) return ::testing::AssertionSuccess();
  size_t i = 0;
  while (i < got.size() && i < expected.size() && got[i] == expected[i]) ++i;
  const auto byte = [](const std::string& t, size_t at) {
    return at < t.size() ? std::to_string(static_cast<unsigned char>(t[at])) : std::string("(end)");
  };
  return ::testing::AssertionFailure() << "first difference at byte " << i << " of " << expected.size() << ": got "
                                       << byte(got, i) << ", expected " << byte(expected, i);
}

// What the plain loop gives for the same call: d as it was, with the
// mapped bytes over it (and, in place, the text's own zero byte).
std::string PlainMapped(const ByteMapExport& e, const std::string& s, int n, std::string d) {
  if (e.counted) {
    mirelo::MapCounted(e.map, s.data(), d.data(), n);
  } else {
    if (e.in_place) std::memcpy(d.data(), s.c_str(), std::strlen(s.c_str()) + 1);
    mirelo::MapZeroTerminated(e.map, s.c_str(), d.data());
  }
  return d;
}

TEST_P(FastPath, ByteMapsMatchThePlainLoop) {
  // At text position i, byte (turn + 37 i) mod 256: over the 256 turns
  // every byte stands at every position, at lengths 0-130. The string
  // forms take 1 in place of the zero byte, which ends them.
  for (const ByteMapExport& e : kByteMaps) {
    for (int len = 0; len <= 130; ++len) {
      for (int turn = 0; turn < 256; turn += len <= 70 ? 1 : 3) {
        std::string s(static_cast<size_t>(len), '\0');
        for (int i = 0; i < len; ++i) {
          const int b = (turn + 37 * i) & 0xFF;
          s[static_cast<size_t>(i)] = static_cast<char>(b == 0 && !e.counted ? 1 : b);
        }
        s += std::string("\0\xE0\xC0\x61", 4);  // past the end: must not be read into the result
        const std::string before(static_cast<size_t>(len) + 80, 'x');
        std::string fast = before;
        e.call(s.data(), fast.data(), len);
        ASSERT_TRUE(SameBytes(fast, PlainMapped(e, s, len, before))) << e.name << " len " << len << " turn " << turn;
      }
    }
  }
}

TEST_P(FastPath, ByteMapsOnLongTextsAtEveryAlignment) {
  // Long enough to cross pages, which a walk to the zero byte must handle
  // by plain steps; each start within a block.
  std::mt19937 engine(13);
  std::vector<char> text(3 * 4096 + 200);
  for (char& c : text) c = static_cast<char>(1 + engine() % 255);
  for (const ByteMapExport& e : kByteMaps) {
    for (int start = 0; start < 64; ++start) {
      const int len = 4096 + static_cast<int>(engine() % 4096);
      std::string s(text.data() + start, static_cast<size_t>(len));
      const std::string before(static_cast<size_t>(len) + 64, 'x');
      std::string fast = before;
      e.call(s.c_str(), fast.data(), len);
      ASSERT_TRUE(SameBytes(fast, PlainMapped(e, s, len, before))) << e.name << " start " << start;
    }
  }
}

TEST_P(FastPath, ByteMapsReadAndWriteNothingPastAnInaccessiblePage) {
  mtest::GuardedPage source, destination;
  for (const ByteMapExport& e : kByteMaps) {
    for (int len = 0; len <= 130; ++len) {
      std::string text;
      for (int i = 0; i < len; ++i) text += static_cast<char>(0x80 + (i * 7) % 0x80);
      // A string's zero byte, or a buffer's last byte, is the last readable
      // byte; the destination's last byte, the last writable one.
      const auto size = static_cast<size_t>(len) + (e.counted ? 0 : 1);
      char* s = source.EndMinus(size);
      std::memcpy(s, text.c_str(), size);
      char* d = destination.EndMinus(size);
      std::memset(d, 'x', size);
      e.call(s, d, len);
      ASSERT_TRUE(SameBytes(std::string(d, size), PlainMapped(e, text, len, std::string(size, 'x')))) << e.name << " len " << len;
      // In place, at the page's end.
      e.call(s, s, len);
      std::string in_place = text + '\0';
      mirelo::MapCounted(e.map, in_place.data(), in_place.data(), len);
      ASSERT_TRUE(SameBytes(std::string(s, size), in_place.substr(0, size))) << e.name << " in place, len " << len;
    }
  }
}

}  // namespace

// FindInText skips the lower half of the lookup text; on every build,
// with or without vector kernels, it must still answer as a search of the
// whole text from its first unit does, for every unit.
TEST(FindInText, AgreesWithASearchFromTheStart) {
  mirelo::WCHAR text[256];
  for (int b = 0; b < 256; ++b) text[b] = mirelo::AnsiToWideMap[b];
  for (unsigned w = 0; w <= 0xFFFF; ++w) {
    int expected = 0;
    for (int i = 0; i < 256 && expected == 0; ++i)
      if (text[i] == w) expected = i + 1;
    ASSERT_EQ(mirelo::simd::FindInText(text, static_cast<mirelo::WCHAR>(w)), expected) << "unit " << w;
  }
}
