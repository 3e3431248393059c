// CompareStringA on either back end: the rows of its documented cases, each
// also with the strings swapped, the order of single bytes, and the tests'
// model of the comparison on many random short strings.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "api.h"
#include "compare_cases.h"
#include "oracle.h"

namespace mtest {
namespace {

// Runs CompareStringA through api() and expects 1, 2 or 3 for less, equal or greater. Hand-written
// rows pin the special cases, among them passed-over hyphens, counts, zero bytes and flags, and
// the oracle supplies the order of weights and the random cases. The row and model tests repeat
// each comparison with the strings swapped, and Mirror gives the result expected then. Most calls
// go through Compare; the null-string checks call the API directly, because a std::string cannot
// stand for null.
constexpr DWORD kIgnoreCase = 0x1;
constexpr DWORD kStringSort = 0x1000;

// The length is passed because a plain conversion from a literal stops at the first zero byte: the
// row with a, zero, b needs all 3 bytes.
std::string S(const char* bytes, size_t n) { return std::string(bytes, n); }

// Swapping the strings exchanges 1 and 3 and leaves 2 alone: 4 - 1 = 3, 4 - 2 = 2.
int Mirror(int result) { return 4 - result; }

// One comparison and its expected result. n1 and n2 are the counts handed to the API, not the
// sizes of s1 and s2: a negative count means the text runs to its zero byte. The numbers in `why`
// are weights from the oracle's order.
struct Row {
  std::string s1;
  int n1;
  std::string s2;
  int n2;
  DWORD flags;
  int result;
  const char* why;
};

// c_str() puts a zero byte behind the text even when a count is given, so a byte at the cursor
// just past a counted end can still be read.
int Compare(LCID locale, DWORD flags, const std::string& s1, int n1, const std::string& s2, int n2) {
  return api().CompareStringA(locale, flags, s1.c_str(), n1, s2.c_str(), n2);
}

TEST(CompareString, DocumentedRowsAndTheirMirrors) {
  // Without kStringSort a hyphen or apostrophe facing another byte is passed over, but the first
  // difference is remembered and decides if the rest is equal. For "co-op" and "coop", 30 against
  // 137 is recorded, then o, p and the zero bytes match, so the result is 1. With "coo" the p
  // meets a zero byte after the hyphen, and that later difference gives 3 instead. With
  // kStringSort the hyphen is weighed like other bytes.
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
    // The same result is expected for each of these locales, so the locale must not influence the
    // order.
    for (LCID locale : {0u, 0x0409u, 0x0426u, 0xFFFFFFFFu}) {
      EXPECT_EQ(Compare(locale, r.flags, r.s1, r.n1, r.s2, r.n2), r.result) << r.why;
      EXPECT_EQ(Compare(locale, r.flags, r.s2, r.n2, r.s1, r.n1), Mirror(r.result)) << "swapped: " << r.why;
    }
    // A string of count 0 is never read, so null serves as well.
    if (r.n1 == 0) {
      EXPECT_EQ(api().CompareStringA(0, r.flags, nullptr, 0, r.s2.c_str(), r.n2), r.result) << r.why;
    }
    if (r.n2 == 0) {
      // Only the row with both counts 0 gets here; its mirror image, null as string 1, is checked
      // just above.
      EXPECT_EQ(api().CompareStringA(0, r.flags, r.s1.c_str(), r.n1, nullptr, 0), r.result) << r.why;
    }
  }
}

// A null string with a count other than 0 is taken as empty and never read.
TEST(CompareString, NullStringWithACountIsEmpty) {
  EXPECT_EQ(api().CompareStringA(0, 0, nullptr, -1, "a", -1), 1);
  // The count 5 must not lead to a read through null: the string counts as empty and equals "".
  EXPECT_EQ(api().CompareStringA(0, 0, nullptr, 5, "", -1), 2);
  EXPECT_EQ(api().CompareStringA(0, 0, "a", 1, nullptr, -1), 3);
  EXPECT_EQ(api().CompareStringA(0, kStringSort, nullptr, 3, nullptr, -1), 2);
  // Both hyphens are passed over, which leaves two empty strings; the remembered first difference,
  // hyphen (30) against zero (0), makes string 1 the greater.
  EXPECT_EQ(api().CompareStringA(0, 0, "--", -1, nullptr, 7), 3);
}

TEST(CompareString, SingleBytesFollowTheOrderOfWeights) {
  int weight[256];
  // Turns the oracle's list of bytes in weight order into a weight for each byte: a stands at
  // index 108, so weight['a'] becomes 108. Each byte must occur once in the list, or an entry of
  // weight stays unset.
  for (int w = 0; w < 256; ++w) weight[oracle::kByWeight[w]] = w;
  // Every single byte against every other, case-sensitive string sort.
  for (int x = 1; x < 256; ++x)
    for (int y = 1; y < 256; ++y) {
      // A string sort is used below so that hyphen and apostrophe are judged by their own weights
      // and not passed over.
      const std::string a(1, static_cast<char>(x)), b(1, static_cast<char>(y));
      const int want = weight[x] < weight[y] ? 1 : weight[x] == weight[y] ? 2 : 3;
      // ASSERT ends the test at the first wrong pair; with 255 * 255 pairs, one misplaced weight
      // would otherwise flood the output.
      ASSERT_EQ(Compare(0, kStringSort, a, 1, b, 1), want) << x << " " << y;
    }
}

// The tests' model of the comparison, run on random short strings by the
// oracle's generator: each case, and the same with the strings swapped.
TEST(CompareString, AgreesWithTheModel) {
  for (const oracle::CompareCase& c : oracle::kCompareCases) {
    // The size says how many bytes the string holds, zero bytes included; the count is a separate
    // argument for the call.
    const std::string a = S(c.s1, static_cast<size_t>(c.size1)), b = S(c.s2, static_cast<size_t>(c.size2));
    ASSERT_EQ(Compare(0x0426, c.flags, a, c.count1, b, c.count2), c.result)
        << "flags " << std::hex << c.flags << std::dec << " \"" << a << "\" (" << c.count1 << ") vs \"" << b
        << "\" (" << c.count2 << ")";
    ASSERT_EQ(Compare(0x0426, c.flags, b, c.count2, a, c.count1), Mirror(c.result));
  }
}

// Searches the code page table backwards, from a UTF-16 unit to its byte, and gives -1 if no byte
// maps to it. U+0430 gives 0xE0.
int ByteOf(std::uint16_t unit) {
  for (int b = 0; b < 256; ++b)
    if (oracle::kCp1251[b] == unit) return b;
  return -1;
}

// Letters in alphabetical order, each small letter just before its capital:
// the Latin ones, then the Russian letters of code page 1251 (read through
// Python's codec), all of them above every Latin letter.
TEST(CompareString, LettersSortAlphabeticallySmallBeforeCapital) {
  // Small letters land on even indexes and capitals on odd ones; the check that ignores case
  // relies on this.
  std::vector<int> order;
  for (int k = 0; k < 26; ++k) {
    order.push_back('a' + k);
    order.push_back('A' + k);
  }
  for (int k = 0; k < 32; ++k) {
    // The 32 letters from U+0430 and from U+0410 are consecutive in Unicode. U+0451 and its
    // capital lie outside these runs and are not part of this order.
    order.push_back(ByteOf(static_cast<std::uint16_t>(0x0430 + k)));
    order.push_back(ByteOf(static_cast<std::uint16_t>(0x0410 + k)));
  }
  // Comparing neighbours is enough to pin the chain: 52 Latin and 64 Russian letters give 115
  // pairs, and the pair at i = 52 sets Z against the first Russian letter.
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
