// ANSI/OEM conversion on either back end, checked against the published
// code pages 1251 and 866 (Python's codecs) where both hold a character.
#include <gtest/gtest.h>

#include <string>

#include "api.h"
#include "oracle.h"

namespace mtest {
namespace {

// The byte of `to` that holds the character at byte b of `from`, or -1.
int SameCharacter(const std::uint16_t* from, const std::uint16_t* to, int b) {
  // 0xFFFF marks a byte that holds no character. Without this test, two such bytes could pass for
  // one shared character.
  if (from[b] == 0xFFFF) return -1;
  for (int o = 0; o < 256; ++o)
    if (to[o] == from[b]) return o;
  return -1;
}

// Uses the counted call with a length of 1, so that byte 0 is converted too and not taken for the
// end of a string. As d starts at 0, a call that wrote nothing would give 0, which OemMaps accepts
// for b = 0 alone.
unsigned char ToOem(int b) {
  const char s = static_cast<char>(b);
  char d = 0;
  EXPECT_EQ(api().CharToOemBuffA(&s, &d, 1), -1);
  return static_cast<unsigned char>(d);
}

unsigned char ToAnsi(int b) {
  const char s = static_cast<char>(b);
  char d = 0;
  EXPECT_EQ(api().OemToCharBuffA(&s, &d, 1), -1);
  return static_cast<unsigned char>(d);
}

TEST(OemMaps, CharactersBothCodePagesHoldMapToTheirByte) {
  int ansi_shared = 0, ansi_underscore = 0;
  for (int b = 0; b < 256; ++b) {
    const int o = SameCharacter(oracle::kCp1251, oracle::kCp866, b);
    if (o >= 0) {
      ++ansi_shared;
      EXPECT_EQ(ToOem(b), o) << "ANSI byte " << b;
    } else if (ToOem(b) == '_') {
      ++ansi_underscore;
    }
  }
  // The counts pin the tables as well as the mapping: 205 of the 256 bytes are shared, which
  // leaves 51, and with 24 of those giving '_' the other 27 must get some other substitute.
  EXPECT_EQ(ansi_shared, 205);
  EXPECT_EQ(ansi_underscore, 24);

  int oem_shared = 0, oem_glyphs = 0;
  for (int o = 0; o < 256; ++o) {
    const int b = SameCharacter(oracle::kCp866, oracle::kCp1251, o);
    if (b < 0) continue;
    // Both tables hold these three control codes at the same byte, so the search finds b == o, yet
    // the conversion gives 0xA4, 0xB6 and 0xA7. They are counted apart and checked by value below;
    // 202 + 3 is again 205.
    if (o == 0x0F || o == 0x14 || o == 0x15) {
      ++oem_glyphs;  // the glyphs the OEM set shows: currency sign, pilcrow, section sign
      continue;
    }
    ++oem_shared;
    EXPECT_EQ(ToAnsi(o), b) << "OEM byte " << o;
  }
  EXPECT_EQ(oem_shared, 202);
  EXPECT_EQ(oem_glyphs, 3);
  EXPECT_EQ(ToAnsi(0x0F), 0xA4);
  EXPECT_EQ(ToAnsi(0x14), 0xB6);
  EXPECT_EQ(ToAnsi(0x15), 0xA7);
}

TEST(OemMaps, BestFitsAndLengthKept) {
  struct Row {
    int from, to;
  };
  // The two directions are not inverses: 0xB5 goes to 0xE7 here, while 0xE7 comes back as 0xF7 in
  // the rows below.
  for (Row r : {Row{0xA8, 0xF0}, Row{0xB8, 0xF1}, Row{0xB9, 0xFC}, Row{0xA0, 0xFF}, Row{0x80, 0x5F}, Row{0xB5, 0xE7},
                Row{0xA7, 0x15}, Row{0xB6, 0x14}, Row{0xA4, 0xFD}, Row{0x95, 0x07}, Row{0x88, 0x5F}, Row{0x98, 0x5F}})
    EXPECT_EQ(ToOem(r.from), r.to) << "ANSI " << std::hex << r.from;
  for (Row r : {Row{0xF0, 0xA8}, Row{0xF1, 0xB8}, Row{0xFC, 0xB9}, Row{0xFF, 0xA0}, Row{0x5F, 0x5F}, Row{0xE7, 0xF7},
                Row{0x07, 0x07}, Row{0xB3, 0xA6}, Row{0xC4, 0x2D}, Row{0xDA, 0x2D}})
    EXPECT_EQ(ToAnsi(r.from), r.to) << "OEM " << std::hex << r.from;
  for (int b = 0; b < 256; ++b) {
    // Only zero may give zero, or a converted string would end early for whoever reads it.
    EXPECT_EQ(ToOem(b) == 0, b == 0) << b;
    EXPECT_EQ(ToAnsi(b) == 0, b == 0) << b;
    if (b < 0x80) {
      EXPECT_EQ(ToOem(b), b);
    }
    if (b < 0x80 && b != 0x0F && b != 0x14 && b != 0x15) {
      EXPECT_EQ(ToAnsi(b), b);
    }
  }
}

TEST(OemStrings, NoTerminatorIsWritten) {
  // The 0xEE fill shows which bytes were written: after three converted bytes, d[3] must still be
  // 0xEE, where a terminator would have gone.
  char d[] = {'\xEE', '\xEE', '\xEE', '\xEE', '\xEE'};
  EXPECT_EQ(api().CharToOemA("\xC0\xE0" "A", d), -1);
  EXPECT_EQ(std::string(d, 5), "\x80\xA0" "A\xEE\xEE");
  char untouched[] = {'\xEE'};
  EXPECT_EQ(api().CharToOemA("", untouched), -1);
  EXPECT_EQ(untouched[0], '\xEE');
  char in_place[] = {'\xC0', '\xE0', 'A', 0, '\x99'};
  EXPECT_EQ(api().CharToOemA(in_place, in_place), -1);
  // Compared by count, since the zero at index 3 is the source's own and 0x99 behind it must stay
  // as it was.
  EXPECT_EQ(std::string(in_place, 5), std::string("\x80\xA0" "A\0\x99", 5));
  char back[] = {'\xEE', '\xEE', '\xEE', '\xEE'};
  EXPECT_EQ(api().OemToCharA("\xB3\xC4\xDA", back), -1);
  EXPECT_EQ(std::string(back, 4), "\xA6--\xEE");
}

TEST(OemBuffers, CountedBytesIncludingZeros) {
  char d[] = {'\xEE', '\xEE', '\xEE', '\xEE'};
  EXPECT_EQ(api().CharToOemBuffA("\xC0\0\xE0", d, 3), -1);
  EXPECT_EQ(std::string(d, 4), std::string("\x80\0\xA0\xEE", 4));
  char in_place[] = {'\x80', '\xA0', 'z'};
  EXPECT_EQ(api().OemToCharBuffA(in_place, in_place, 2), -1);
  EXPECT_EQ(std::string(in_place, 3), "\xC0\xE0z");
  // Zero, negative and lowest int counts still answer -1 but write nothing. The lowest is spelled
  // as a subtraction because 2147483648 does not fit in an int.
  for (int n : {0, -1, -2147483647 - 1}) {
    char keep[] = {'\xEE'};
    EXPECT_EQ(api().CharToOemBuffA("\xC0", keep, n), -1);
    EXPECT_EQ(api().OemToCharBuffA("\x80", keep, n), -1);
    EXPECT_EQ(keep[0], '\xEE');
  }
}

}  // namespace
}  // namespace mtest
