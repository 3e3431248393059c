// Each fast path against its plain reference loop: same result, same bytes
// written (and none past them), same used-default flag, at every length
// 0-64 and on random inputs.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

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
  return info.param == 1 ? "Sse2" : info.param == 2 ? "Avx2" : "Avx512";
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
