// CompareStringA on either back end: the rows of its documented cases, each
// also with the strings swapped, and a plain model written here from the
// rules, compared with the export on many random short strings.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "api.h"
#include "oracle.h"

namespace mtest {
namespace {

constexpr DWORD kIgnoreCase = 0x1;
constexpr DWORD kStringSort = 0x1000;

std::string S(const char* bytes, size_t n) { return std::string(bytes, n); }

int Mirror(int result) { return 4 - result; }

struct Row {
  std::string s1;
  int n1;
  std::string s2;
  int n2;
  DWORD flags;
  int result;
  const char* why;
};

int Compare(LCID locale, DWORD flags, const std::string& s1, int n1, const std::string& s2, int n2) {
  return api().CompareStringA(locale, flags, s1.c_str(), n1, s2.c_str(), n2);
}

TEST(CompareString, DocumentedRowsAndTheirMirrors) {
  const Row rows[] = {
      {S("co-op", 5), -1, S("coop", 4), -1, 0, 1,
       "equal once the hyphen is passed over; the first difference, hyphen (30) against o (137), decides"},
      {S("coop", 4), -1, S("co-op", 5), -1, 0, 3,
       "the same with the strings swapped"},
      {S("co-op", 5), -1, S("coop", 4), -1, kStringSort, 1,
       "hyphen (30) against o (137) at the third byte"},
      {S("a-c", 3), -1, S("ab", 2), -1, 0, 3,
       "after the hyphen is passed over, c (112) against b (110)"},
      {S("a-c", 3), -1, S("ab", 2), -1, kStringSort, 1,
       "hyphen (30) against b (110)"},
      {S("co-op", 5), -1, S("coo", 3), -1, 0, 3,
       "after the hyphen, p (139) against the zero byte (0); the current difference is not 0, so the first difference does not count"},
      {S("co-op", 5), -1, S("coo", 3), -1, kStringSort, 1,
       "hyphen (30) against o (137)"},
      {S("a--b", 4), -1, S("a-b", 3), -1, 0, 2,
       "both cursors stand on a hyphen together, so nothing is recorded"},
      {S("a--b", 4), -1, S("a-b", 3), -1, kStringSort, 1,
       "second hyphen (30) against b (110)"},
      {S("ab", 2), -1, S("a-b", 3), -1, 0, 3,
       "first difference b (110) against hyphen (30)"},
      {S("it's", 4), -1, S("its", 3), -1, 0, 1,
       "first difference apostrophe (29) against s (145)"},
      {S("'", 1), -1, S("-", 1), -1, 0, 1,
       "both are passed over to the zero bytes; the first difference, apostrophe (29) against hyphen (30), decides"},
      {S("-a", 2), -1, S("a", 1), -1, 0, 1,
       "first difference hyphen (30) against a (108)"},
      {S("--a", 3), -1, S("-a", 2), -1, 0, 2,
       "both cursors stand on a hyphen together"},
      {S("abc", 3), -1, S("ABC", 3), -1, 0, 1,
       "a (108) before A (109)"},
      {S("abc", 3), -1, S("ABC", 3), -1, kIgnoreCase, 2,
       "both weigh as upper case"},
      {S("Ab", 2), -1, S("aB", 2), -1, 0, 3,
       "the first byte decides: A (109) after a (108)"},
      {S("a-B", 3), -1, S("A-b", 3), -1, kIgnoreCase, 2,
       "mixed case, hyphens in the same places"},
      {S("\xE0", 1), -1, S("\xC0", 1), -1, 0, 1,
       "weights 162 and 163"},
      {S("\xE0", 1), -1, S("\xC0", 1), -1, kIgnoreCase, 2,
       "UpperCaseMap takes 0xE0 to 0xC0"},
      {S("\xE2", 1), -1, S("z", 1), -1, 0, 3,
       "166 against 160"},
      {S("ab", 2), 2, S("abc", 3), 3, 0, 1,
       "string 1 ends first; the byte at cursor 2 is c, not zero"},
      {S("abc", 3), 3, S("ab", 2), 2, 0, 3,
       "string 2 ends first; the byte at cursor 1 is c"},
      {S("", 0), 0, S("a", 1), 1, 0, 1,
       "no iteration runs; string 1 is not read"},
      {S("", 0), 0, S("", 0), 0, 0, 2,
       "neither string is read"},
      {S("", 0), 0, S("", 0), -1, 0, 2,
       "the byte at cursor 2 is the zero byte"},
      {S("ab", 2), 2, S("ab", 2), -1, 0, 2,
       "a counted string equals the same text ended by a zero byte"},
      {S("abc--", 5), -1, S("abc", 3), -1, 0, 3,
       "first difference hyphen (30) against the zero byte (0)"},
      {S("abc--", 5), -1, S("abc", 3), -1, kStringSort, 3,
       "hyphen (30) against the zero byte (0)"},
      {S("abc--", 5), 5, S("abc", 3), 3, 0, 3,
       "string 2 ends first while cursor 1 stands on a hyphen, which is not zero; nothing is passed over"},
      {S("abc", 3), 3, S("abc--", 5), 5, 0, 1,
       "the same with the strings swapped"},
      {S("a-", 2), 2, S("ab", 2), 2, 0, 1,
       "passing over the hyphen brings cursor 1 to its end: the stop flag ends the walk, and the first difference, hyphen (30) against b (110), decides"},
      {S("a-", 2), 2, S("a-", 2), 2, 0, 2,
       "both cursors reach their ends while passing over"},
      {S("a-", 2), 2, S("a-b", 3), 3, 0, 1,
       "stop flag, no first difference; cursor 1 is at its end, cursor 2 on b"},
      {S("ab-", 3), 3, S("ab-", 3), -1, 0, 2,
       "stop flag; cursor 2 rests on its zero byte"},
      {S("a\x00" "b", 3), 3, S("a\x00" "c", 3), 3, 0, 2,
       "the walk ends on the two zero bytes; the last bytes are never compared"},
      {S("a\x00" "b", 3), 3, S("a", 1), 1, 0, 2,
       "string 2 ends first; the byte at cursor 1 is zero"},
      {S("a\x00", 2), 2, S("ab", 2), 2, 0, 1,
       "the zero byte (0) against b (110)"},
      {S("co\xAD" "op", 5), -1, S("coop", 4), -1, 0, 1,
       "the soft hyphen is not passed over: 31 against o (137)"},
      {S("a\x09" "b", 3), -1, S("a b", 3), -1, 0, 3,
       "tab (36) after space (34)"},
      {S("abc", 3), -2, S("abd", 3), -100, 0, 1,
       "every negative count acts as -1"},
      {S("a-c", 3), -1, S("AB", 2), -1, 0xFFFFFFFFu, 1,
       "only bits 0 and 12 count: a case-insensitive string sort, hyphen (30) against B (111)"},
      {S("a-c", 3), -1, S("ab", 2), -1, 0xFFFFEFFEu, 3,
       "a case-sensitive word sort"},
  };
  for (const Row& r : rows) {
    for (LCID locale : {0u, 0x0409u, 0x0426u, 0xFFFFFFFFu}) {
      EXPECT_EQ(Compare(locale, r.flags, r.s1, r.n1, r.s2, r.n2), r.result) << r.why;
      EXPECT_EQ(Compare(locale, r.flags, r.s2, r.n2, r.s1, r.n1), Mirror(r.result)) << "swapped: " << r.why;
    }
    // A string of count 0 is never read, so null serves as well.
    if (r.n1 == 0) {
      EXPECT_EQ(api().CompareStringA(0, r.flags, nullptr, 0, r.s2.c_str(), r.n2), r.result) << r.why;
    }
    if (r.n2 == 0) {
      EXPECT_EQ(api().CompareStringA(0, r.flags, r.s1.c_str(), r.n1, nullptr, 0), r.result) << r.why;
    }
  }
}

// A null string with a count other than 0 is taken as empty and never read.
TEST(CompareString, NullStringWithACountIsEmpty) {
  EXPECT_EQ(api().CompareStringA(0, 0, nullptr, -1, "a", -1), 1);
  EXPECT_EQ(api().CompareStringA(0, 0, nullptr, 5, "", -1), 2);
  EXPECT_EQ(api().CompareStringA(0, 0, "a", 1, nullptr, -1), 3);
  EXPECT_EQ(api().CompareStringA(0, kStringSort, nullptr, 3, nullptr, -1), 2);
  EXPECT_EQ(api().CompareStringA(0, 0, "--", -1, nullptr, 7), 3);
}

// The bytes in ascending order of weight, as the collation defines them.
const unsigned char kByWeight[256] = {
    /* 0x00 */ 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14,
    /* 0x10 */ 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x7F, 0x98, 0x27, 0x2D, 0xAD,
    /* 0x20 */ 0x96, 0x97, 0x20, 0xA0, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x28,
    /* 0x30 */ 0x29, 0x2A, 0x2C, 0x2E, 0x2F, 0x3A, 0x3B, 0x3F, 0x40, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F, 0x60, 0x7B,
    /* 0x40 */ 0x7C, 0x7D, 0x7E, 0xA6, 0x91, 0x92, 0x82, 0x93, 0x94, 0x84, 0x8B, 0x9B, 0x2B, 0x3C, 0x3D, 0x3E,
    /* 0x50 */ 0xB1, 0xAB, 0xBB, 0xA4, 0xA7, 0xA9, 0xAC, 0xAE, 0xB0, 0xB5, 0xB6, 0xB7, 0x86, 0x87, 0x95, 0x85,
    /* 0x60 */ 0x89, 0x88, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x61, 0x41, 0x62, 0x42,
    /* 0x70 */ 0x63, 0x43, 0x64, 0x44, 0x65, 0x45, 0x66, 0x46, 0x67, 0x47, 0x68, 0x48, 0x69, 0x49, 0x6A, 0x4A,
    /* 0x80 */ 0x6B, 0x4B, 0x6C, 0x4C, 0x6D, 0x4D, 0x6E, 0x4E, 0xB9, 0x6F, 0x4F, 0x70, 0x50, 0x71, 0x51, 0x72,
    /* 0x90 */ 0x52, 0x73, 0x53, 0x74, 0x54, 0x99, 0x75, 0x55, 0x76, 0x56, 0x77, 0x57, 0x78, 0x58, 0x79, 0x59,
    /* 0xA0 */ 0x7A, 0x5A, 0xE0, 0xC0, 0xE1, 0xC1, 0xE2, 0xC2, 0xE3, 0xC3, 0xB4, 0xA5, 0x83, 0x81, 0xE4, 0xC4,
    /* 0xB0 */ 0x90, 0x80, 0xE5, 0xC5, 0xB8, 0xA8, 0xBA, 0xAA, 0xE6, 0xC6, 0xE7, 0xC7, 0xBE, 0xBD, 0xE8, 0xC8,
    /* 0xC0 */ 0xB3, 0xB2, 0xBF, 0xAF, 0xE9, 0xC9, 0xBC, 0xA3, 0xEA, 0xCA, 0x9D, 0x8D, 0xEB, 0xCB, 0x9A, 0x8A,
    /* 0xD0 */ 0xEC, 0xCC, 0xED, 0xCD, 0x9C, 0x8C, 0xEE, 0xCE, 0xEF, 0xCF, 0xF0, 0xD0, 0xF1, 0xD1, 0xF2, 0xD2,
    /* 0xE0 */ 0x9E, 0x8E, 0xF3, 0xD3, 0xA2, 0xA1, 0xF4, 0xD4, 0xF5, 0xD5, 0xF6, 0xD6, 0xF7, 0xD7, 0x9F, 0x8F,
    /* 0xF0 */ 0xF8, 0xD8, 0xF9, 0xD9, 0xFA, 0xDA, 0xFB, 0xDB, 0xFC, 0xDC, 0xFD, 0xDD, 0xFE, 0xDE, 0xFF, 0xDF,
};

// Plain model of the comparison, straight from its rules: indexes instead
// of cursors, explicit lengths (-1 for "until the zero byte").
struct Model {
  int weight[256];
  Model() {
    for (int w = 0; w < 256; ++w) weight[kByWeight[w]] = w;
  }
  int Weigh(unsigned char b, bool ignore_case) const { return weight[ignore_case ? oracle::kCp1251Upper[b] : b]; }

  int operator()(DWORD flags, const std::string& a, int na, const std::string& b, int nb) const {
    const bool ic = flags & kIgnoreCase;
    const bool word = !(flags & kStringSort);
    auto end_a = [&](size_t i) { return na >= 0 && i == static_cast<size_t>(na); };
    auto end_b = [&](size_t j) { return nb >= 0 && j == static_cast<size_t>(nb); };
    auto at = [](const std::string& s, size_t i) { return static_cast<unsigned char>(s.c_str()[i]); };
    size_t i = 0, j = 0;
    int first = 0, cur = 0;
    bool stop = false;
    auto skip = [&](const std::string& s, size_t& k, const std::function<bool(size_t)>& at_end) {
      while (at(s, k) == '\'' || at(s, k) == '-') {
        ++k;
        if (at_end(k)) {
          stop = true;
          return;
        }
      }
    };
    for (;;) {
      if (end_a(i) || end_b(j)) break;
      if (word) {
        if (first == 0) first = Weigh(at(a, i), ic) - Weigh(at(b, j), ic);
        skip(a, i, end_a);
        skip(b, j, end_b);
        if (stop) break;
      }
      cur = Weigh(at(a, i), ic) - Weigh(at(b, j), ic);
      if (cur != 0) break;
      if (at(a, i) == 0) break;
      ++i;
      ++j;
    }
    int r = cur != 0 ? cur : first;
    if (r == 0) {
      if (end_a(i)) {
        if (!end_b(j) && at(b, j) != 0) r = -1;
      } else if (end_b(j)) {
        if (at(a, i) != 0) r = 1;
      }
    }
    return r < 0 ? 1 : r == 0 ? 2 : 3;
  }
};

TEST(CompareString, WeightsArePermutationOfTheOrder) {
  Model m;
  std::vector<bool> seen(256);
  for (int w = 0; w < 256; ++w) seen[kByWeight[w]] = true;
  for (int b = 0; b < 256; ++b) EXPECT_TRUE(seen[static_cast<size_t>(b)]) << b;
  // Every single byte against every other, case-sensitive string sort: the order of weights.
  for (int x = 1; x < 256; ++x)
    for (int y = 1; y < 256; ++y) {
      const std::string a(1, static_cast<char>(x)), b(1, static_cast<char>(y));
      const int want = m.weight[x] < m.weight[y] ? 1 : m.weight[x] == m.weight[y] ? 2 : 3;
      ASSERT_EQ(Compare(0, kStringSort, a, 1, b, 1), want) << x << " " << y;
    }
}

TEST(CompareString, AgreesWithThePlainModelOnRandomStrings) {
  const Model model;
  const char alphabet[] = {'-', '\'', 'a', 'A', 'b', 'B', 0, '\xE0', '\xC0', ' ', '\xAD', 'c'};
  const DWORD flag_set[] = {0, kIgnoreCase, kStringSort, kIgnoreCase | kStringSort, 0xFFFFFFFFu, 0x70000F0Eu};
  std::mt19937 rng(20261222);
  auto make = [&](std::string& s, int& n) {
    const int len = static_cast<int>(rng() % 6);
    s.clear();
    for (int k = 0; k < len; ++k) s += alphabet[rng() % sizeof alphabet];
    switch (rng() % 4) {
      case 0: n = -1; break;
      case 1: n = len; break;
      case 2: n = len == 0 ? 0 : static_cast<int>(rng() % static_cast<unsigned>(len)); break;
      default: n = -2 - static_cast<int>(rng() % 100); break;
    }
  };
  const int cases = std::string(api().backend) == "dll" ? 20000 : 200000;
  for (int c = 0; c < cases; ++c) {
    std::string a, b;
    int na, nb;
    make(a, na);
    make(b, nb);
    const DWORD flags = flag_set[rng() % (sizeof flag_set / sizeof flag_set[0])];
    const int want = model(flags, a, na, b, nb);
    ASSERT_EQ(Compare(0x0426, flags, a, na, b, nb), want)
        << "flags " << std::hex << flags << std::dec << " \"" << a << "\" (" << na << ") vs \"" << b << "\" (" << nb
        << ")";
    ASSERT_EQ(Compare(0x0426, flags, b, nb, a, na), Mirror(want));
  }
}

int ByteOf(std::uint16_t unit) {
  for (int b = 0; b < 256; ++b)
    if (oracle::kCp1251[b] == unit) return b;
  return -1;
}

// Letters in alphabetical order, each small letter just before its capital:
// the Latin ones, then the Russian letters of code page 1251 (read through
// Python's codec), all of them above every Latin letter.
TEST(CompareString, LettersSortAlphabeticallySmallBeforeCapital) {
  std::vector<int> order;
  for (int k = 0; k < 26; ++k) {
    order.push_back('a' + k);
    order.push_back('A' + k);
  }
  for (int k = 0; k < 32; ++k) {
    order.push_back(ByteOf(static_cast<std::uint16_t>(0x0430 + k)));
    order.push_back(ByteOf(static_cast<std::uint16_t>(0x0410 + k)));
  }
  for (size_t i = 1; i < order.size(); ++i) {
    const std::string a(1, static_cast<char>(order[i - 1])), b(1, static_cast<char>(order[i]));
    EXPECT_EQ(Compare(0, kStringSort, a, -1, b, -1), 1) << std::hex << order[i - 1] << " before " << order[i];
    // Ignoring case, a small letter and its capital are equal.
    EXPECT_EQ(Compare(0, kStringSort | kIgnoreCase, a, -1, b, -1), i % 2 ? 2 : 1) << std::hex << order[i];
  }
}

TEST(CompareString, LatvianNamesSortAfterLatinLetters) {
  // Bytes above 0x7F weigh as the code page 1251 letters at their place.
  EXPECT_EQ(Compare(0, 0, "\xE2", -1, "z", -1), 3);
  EXPECT_EQ(Compare(0, 0, "\xE2", -1, "Z", -1), 3);
  // The road of one request: "Abols" with A-macron against "abele" with a-macron, ignoring case.
  EXPECT_EQ(Compare(0x0426, kIgnoreCase, "\xC2" "bols", -1, "\xE2" "bele", -1), 3);
}

}  // namespace
}  // namespace mtest
