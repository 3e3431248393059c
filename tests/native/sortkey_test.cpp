// Sort keys: where the keys of two strings passed alike differ,
// CompareStringA orders them as the keys do, in every mode; counted strings
// under word sort get no key.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>

#include "mirelo/core.h"
#include "mirelo/exports.h"

namespace {

using Key = std::array<mirelo::BYTE, 12>;

Key KeyOf(mirelo::DWORD flags, const char* s, int count) {
  Key k{};
  mirelo::SortKeyPart(flags, s, count, 0, k.data(), k.size());
  return k;
}

constexpr mirelo::DWORD kModes[] = {0, 1, 0x1000, 0x1001};

TEST(SortKey, DifferingKeysAgreeWithCompareString) {
  std::mt19937 engine(1257);
  auto rng = [&engine](unsigned n) { return static_cast<unsigned>(engine() % n); };
  const char pool[] = {'a', 'A', 'b', 'B', '-', '\'', 0, '\xE0', '\xC0', ' ', 'z'};
  int decided = 0;
  for (int round = 0; round < 200000; ++round) {
    std::string a, b;
    for (unsigned i = rng(16); i > 0; --i) a += pool[rng(sizeof pool)];
    for (unsigned i = rng(16); i > 0; --i) b += pool[rng(sizeof pool)];
    const bool counted = rng(2) != 0;
    const int na = counted ? static_cast<int>(rng(static_cast<unsigned>(a.size()) + 1)) : -1;
    const int nb = counted ? static_cast<int>(rng(static_cast<unsigned>(b.size()) + 1)) : -1;
    for (const mirelo::DWORD flags : kModes) {
      const Key ka = KeyOf(flags, a.c_str(), na), kb = KeyOf(flags, b.c_str(), nb);
      if (ka == kb) continue;
      ++decided;
      ASSERT_EQ(mirelo::CompareStringA(0x0426, flags, a.c_str(), na, b.c_str(), nb), ka < kb ? 1 : 3)
          << "flags " << flags << " \"" << a << "\" (" << na << ") \"" << b << "\" (" << nb << ")";
    }
  }
  EXPECT_GT(decided, 300000);  // the keys decide most pairs where they may
}

TEST(SortKey, Rows) {
  // Word sort passes over hyphens: co-op and coop share a key; the first
  // difference that CompareStringA then reads is not in it.
  EXPECT_EQ(KeyOf(0, "co-op", -1), KeyOf(0, "coop", -1));
  EXPECT_NE(KeyOf(0x1000, "co-op", -1), KeyOf(0x1000, "coop", -1));
  // Past the end or the zero byte, 0.
  EXPECT_EQ(KeyOf(0x1000, "ab", 2)[2], 0);
  EXPECT_EQ(KeyOf(0x1000, "ab\0c", 4), KeyOf(0x1000, "ab", -1));
  // Case folded when case is ignored.
  EXPECT_EQ(KeyOf(1, "abc", -1), KeyOf(1, "ABC", -1));
  EXPECT_NE(KeyOf(0, "abc", -1), KeyOf(0, "ABC", -1));
  // A key in parts is the key.
  mirelo::BYTE parts[12];
  mirelo::SortKeyPart(0, "a-b'c d-e f", -1, 0, parts, 5);
  mirelo::SortKeyPart(0, "a-b'c d-e f", -1, 5, parts + 5, 7);
  EXPECT_EQ(0, std::memcmp(parts, KeyOf(0, "a-b'c d-e f", -1).data(), sizeof parts));
  // Counted strings under word sort have no key.
  EXPECT_EQ(KeyOf(0, "abc", 3), Key{});
  EXPECT_EQ(KeyOf(1, "xyz", 3), Key{});
}

// A key in two parts, cut anywhere, is the key: the part from a place
// passes over the weights before it as the whole walk does, also across
// hyphens, apostrophes, the zero byte and a count's end.
TEST(SortKey, PartsCutAnywhereAreTheKey) {
  std::mt19937 engine(1257);
  auto rng = [&engine](unsigned n) { return static_cast<unsigned>(engine() % n); };
  const char pool[] = {'a', 'B', '-', '\'', 0, '\xE0', ' '};
  for (int round = 0; round < 20000; ++round) {
    std::string s;
    for (unsigned i = rng(16); i > 0; --i) s += pool[rng(sizeof pool)];
    const int count = rng(2) != 0 ? static_cast<int>(rng(static_cast<unsigned>(s.size()) + 1)) : -1;
    const std::size_t cut = rng(13);
    for (const mirelo::DWORD flags : kModes) {
      Key parts{};
      mirelo::SortKeyPart(flags, s.c_str(), count, 0, parts.data(), cut);
      mirelo::SortKeyPart(flags, s.c_str(), count, cut, parts.data() + cut, parts.size() - cut);
      ASSERT_EQ(parts, KeyOf(flags, s.c_str(), count)) << "flags " << flags << " \"" << s << "\" (" << count << ") cut " << cut;
    }
  }
}

}  // namespace
