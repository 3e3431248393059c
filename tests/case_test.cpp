// Case mapping and letter tests on either back end. The maps are checked
// against code page 1251 read through Python's Unicode case data.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "api.h"
#include "oracle.h"

namespace mtest {
namespace {

// Checks case mapping and letter queries made through api() against oracle tables and short
// hand-written rows. AsValue and AsBits carry one character through the pointer parameter and
// result of CharUpperA and CharLowerA, which take a value below 0x10000 as a character and not as
// an address. The string and buffer tests pass real pointers, and so cover conversion in place and
// where it stops. The letter tests derive each byte's expected class from the same two case
// tables.
char* AsValue(std::uintptr_t v) { return reinterpret_cast<char*>(v); }
std::uintptr_t AsBits(char* p) { return reinterpret_cast<std::uintptr_t>(p); }

TEST(CaseMaps, EveryCharacterFollowsCodePage1251) {
  int upper_moves = 0, lower_moves = 0;
  for (std::uintptr_t b = 0; b < 256; ++b) {
    // The whole returned value is compared, so a stray bit above the low byte fails as well.
    EXPECT_EQ(AsBits(api().CharUpperA(AsValue(b))), oracle::kCp1251Upper[b]) << "byte " << b;
    EXPECT_EQ(AsBits(api().CharLowerA(AsValue(b))), oracle::kCp1251Lower[b]) << "byte " << b;
    upper_moves += oracle::kCp1251Upper[b] != b;
    lower_moves += oracle::kCp1251Lower[b] != b;
  }
  // These totals count the oracle's moves, not the API's: a table that mapped each byte to itself
  // would fail here. Latin letters make up 26 of the 73.
  EXPECT_EQ(upper_moves, 73);
  EXPECT_EQ(lower_moves, 73);
}

TEST(CaseMaps, KnownPairsAndFixedPoints) {
  struct Row {
    std::uintptr_t in, upper, lower;
  };
  // 0xF7 and 0xFF tell the code pages apart: 0xF7 is a letter with capital 0xD7 here, but the
  // division sign in code page 1252.
  const Row rows[] = {
      {0xE0, 0xC0, 0xE0}, {0xC0, 0xC0, 0xE0}, {0xFF, 0xDF, 0xFF}, {0xDF, 0xDF, 0xFF}, {0xF7, 0xD7, 0xF7},
      {0x83, 0x81, 0x83}, {0xA3, 0xA3, 0xBC}, {0xB4, 0xA5, 0xB4}, {0xB5, 0xB5, 0xB5}, {0x98, 0x98, 0x98},
      {0x00, 0x00, 0x00}, {0x7B, 0x7B, 0x7B}, {0x61, 0x41, 0x61},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(AsBits(api().CharUpperA(AsValue(r.in))), r.upper) << std::hex << r.in;
    EXPECT_EQ(AsBits(api().CharLowerA(AsValue(r.in))), r.lower) << std::hex << r.in;
  }
}

TEST(CaseMaps, StringsAreConvertedUpToTheirZeroByte) {
  char s[] = {'a', 'b', '\xE0', 0, 'x', 0};
  EXPECT_EQ(api().CharUpperA(s), s);
  // The explicit length 5 keeps the zero byte and the x behind it in view; x must stay small.
  EXPECT_EQ(std::string(s, 5), std::string("AB\xC0\0x", 5));
  char empty[] = {0, 'q', 0};
  EXPECT_EQ(api().CharLowerA(empty), empty);
  EXPECT_EQ(empty[1], 'q');
  char mixed[] = "\xC0\xE0Zz\xA8\xB8";
  EXPECT_EQ(api().CharLowerA(mixed), mixed);
  EXPECT_STREQ(mixed, "\xE0\xE0zz\xB8\xB8");
}

TEST(CaseMaps, BuffersMapEveryByteAndReturnTheCount) {
  char zero_inside[] = {'a', 0, 'b'};
  EXPECT_EQ(api().CharUpperBuffA(zero_inside, 3), 3);
  EXPECT_EQ(std::string(zero_inside, 3), std::string("A\0B", 3));
  char part[] = {'a', 'b', 'c'};
  EXPECT_EQ(api().CharUpperBuffA(part, 2), 2);
  EXPECT_EQ(std::string(part, 3), "ABc");
  // Counts of zero or less come back unchanged and touch no byte. The last one is the lowest int,
  // written as a subtraction because 2147483648 does not fit an int.
  for (int n : {0, -1, -5, -2147483647 - 1}) {
    char keep[] = {'A', 'b'};
    EXPECT_EQ(api().CharLowerBuffA(keep, n), n);
    EXPECT_EQ(api().CharUpperBuffA(keep, n), n);
    EXPECT_EQ(std::string(keep, 2), "Ab");
  }
  char all[256];
  for (int b = 0; b < 256; ++b) all[b] = static_cast<char>(b);
  EXPECT_EQ(api().CharLowerBuffA(all, 256), 256);
  for (int b = 0; b < 256; ++b) EXPECT_EQ(static_cast<unsigned char>(all[b]), oracle::kCp1251Lower[b]) << b;
}

TEST(Letters, AlphaSetHoldsBothMembersOfEveryCasePair) {
  int letters = 0, upper = 0, lower = 0;
  for (int b = 0; b < 256; ++b) {
    const bool is_upper = oracle::kCp1251Lower[b] != b;  // moved by the lower-case map
    const bool is_lower = oracle::kCp1251Upper[b] != b;
    EXPECT_EQ(api().IsCharAlphaA(b), (is_upper || is_lower) ? -1 : 0) << "byte " << b;
    EXPECT_EQ(api().IsCharUpperA(b), is_upper ? -1 : 0) << "byte " << b;
    EXPECT_EQ(api().IsCharLowerA(b), is_lower ? -1 : 0) << "byte " << b;
    letters += api().IsCharAlphaA(b) != 0;
    upper += api().IsCharUpperA(b) != 0;
    lower += api().IsCharLowerA(b) != 0;
  }
  // 146 is 73 + 73, so no byte is both upper and lower case.
  EXPECT_EQ(letters, 146);
  EXPECT_EQ(upper, 73);
  EXPECT_EQ(lower, 73);
}

TEST(Letters, KnownAnswersAndOnlyTheLowByteCounts) {
  for (int b : {0x40, 0x5B, 0x60, 0x7B, 0x82, 0x98, 0xA0, 0xA4, 0xB5, 0xB9, 0xBB, 0x31}) {
    EXPECT_EQ(api().IsCharAlphaA(b), 0) << std::hex << b;
    EXPECT_EQ(api().IsCharUpperA(b), 0) << std::hex << b;
    EXPECT_EQ(api().IsCharLowerA(b), 0) << std::hex << b;
  }
  for (int b : {0x41, 0x5A, 0x80, 0x90, 0xBC, 0xFF}) EXPECT_EQ(api().IsCharAlphaA(b), -1) << std::hex << b;
  EXPECT_EQ(api().IsCharUpperA(0x41), -1);
  EXPECT_EQ(api().IsCharLowerA(0x41), 0);
  EXPECT_EQ(api().IsCharLowerA(0x61), -1);
  EXPECT_EQ(api().IsCharUpperA(0x61), 0);
  EXPECT_EQ(api().IsCharLowerA(-32), -1);  // 0xE0 sign-extended
  EXPECT_EQ(api().IsCharAlphaA(0x141), -1);
  // The low byte 0xE0 is a small letter, so the answer is 0 whatever the higher bits hold.
  EXPECT_EQ(api().IsCharUpperA(0x1E0), 0);
  EXPECT_EQ(api().IsCharUpperA(static_cast<std::int32_t>(0xFFFFFF41u)), -1);
}

}  // namespace
}  // namespace mtest
