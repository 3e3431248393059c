// MultiByteToWideChar and WideCharToMultiByte on either back end. Expected
// units come from Python's cp1257 codec (oracle.h), not from our tables.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "api.h"
#include "oracle.h"

namespace mtest {
namespace {

// Exercises both conversion directions through api(), the function table supplied by whichever
// back end is linked. ExpectedUnit turns the oracle's mapping into the unit wanted for a byte, and
// the exhaustive tests hold all 256 bytes and all 65536 units to it. Counts, short destinations
// and default bytes are driven by rows that pair one call's arguments with its result and exact
// output. Where a buffer is larger than the size passed, its sentinel fill exposes a write past
// that size.
constexpr UINT kCp1257 = 1257;
constexpr WCHAR kUnitSentinel = 0xCCCC;
constexpr char kByteSentinel = 'x';
// Neither 0 nor -1, the two values a conversion stores in the flag, so a 7 afterwards means the
// call left it alone.
constexpr BOOL kFlagSentinel = 7;

// The unit expected for byte b: the published mapping, and for the twelve
// bytes it leaves undefined the module's own choice.
WCHAR ExpectedUnit(int b) {
  // These two bytes must be tested before the 0xFFFF check: the oracle marks them undefined as
  // well, and the general rule would give 0xA1 and 0xA5 instead of the private-use units.
  if (b == 0xA1) return 0xF8FC;
  if (b == 0xA5) return 0xF8FD;
  if (oracle::kCp1257[b] == 0xFFFF) return static_cast<WCHAR>(b);
  return static_cast<WCHAR>(oracle::kCp1257[b]);
}

TEST(MultiByteToWideChar, EveryByteFollowsCodePage1257) {
  int undefined = 0;
  for (int b = 0; b < 256; ++b) {
    if (oracle::kCp1257[b] == 0xFFFF) ++undefined;
    const char src = static_cast<char>(b);
    WCHAR dst[2] = {kUnitSentinel, kUnitSentinel};
    // The call is told of one unit although dst has two, so dst[1] catches a write past cch.
    ASSERT_EQ(api().MultiByteToWideChar(kCp1257, 0, &src, 1, dst, 1), 1);
    EXPECT_EQ(dst[0], ExpectedUnit(b)) << "byte " << b;
    EXPECT_EQ(dst[1], kUnitSentinel);
  }
  EXPECT_EQ(undefined, 12);
}

// One call and its outcome. cb = -1 means up to and including the first zero byte, and cch = 0
// asks for the count alone. Sources with zero bytes are built with an explicit length, since a
// plain literal would be cut at the first one.
struct MbRow {
  const char* what;
  std::string src;
  int cb;
  int cch;
  int result;
  std::vector<WCHAR> written;
};

TEST(MultiByteToWideChar, CountsTerminatorsAndShortDestinations) {
  const MbRow rows[] = {
      {"-1 counts the zero byte", std::string("A\0", 2), -1, 0, 2, {}},
      {"-1 converts the zero byte", std::string("A\0", 2), -1, 2, 2, {0x41, 0}},
      {"-1, no room for the terminator", std::string("A\0", 2), -1, 1, 1, {0x41}},
      {"destination fills first", "ABC", 3, 2, 2, {0x41, 0x42}},
      {"zero bytes inside a count", std::string("\0A", 2), 2, 10, 2, {0, 0x41}},
      {"the undefined bytes", std::string("\xC2\x80\xA1\xA5\x81\0", 6), -1, 16, 6,
       {0x0100, 0x20AC, 0xF8FC, 0xF8FD, 0x0081, 0}},
      {"Latvian letters", "\xD0\xF0\xFE\xC2\xE2", 5, 5, 5, {0x0160, 0x0161, 0x017E, 0x0100, 0x0101}},
      {"count 0", "AB", 0, 10, 0, {}},
      {"count -2", "AB", -2, 10, 0, {}},
      {"negative destination", "AB", 2, -1, 0, {}},
      {"count only, counted source", "ABC", 3, 0, 3, {}},
      {"empty -1 source", std::string("\0", 1), -1, 4, 1, {0}},
  };
  for (const MbRow& r : rows) {
    // Code page 0 has to act exactly like 1257, so every row runs under both.
    for (UINT cp : {0u, kCp1257}) {
      std::vector<WCHAR> dst(20, kUnitSentinel);
      ASSERT_EQ(api().MultiByteToWideChar(cp, 0, r.src.data(), r.cb, r.cch == 0 ? nullptr : dst.data(), r.cch),
                r.result)
          << r.what << " cp " << cp;
      for (size_t i = 0; i < dst.size(); ++i) {
        // Past the expected units each element must still be the sentinel. For "A" with cb = -1
        // and cch = 1, dst[0] is 0x41 and dst[1] to dst[19] stay 0xCCCC: no terminator is forced
        // in.
        const WCHAR want = i < r.written.size() ? r.written[i] : kUnitSentinel;
        EXPECT_EQ(dst[i], want) << r.what << " unit " << i;
      }
    }
  }
}

TEST(MultiByteToWideChar, OtherCodePagesAreRefused) {
  // 0x10000 + 1257 has the same low 16 bits as 1257, so a comparison that narrowed the code page
  // would wrongly accept it.
  for (UINT cp :
       {1u, 2u, 12u, 125u, 775u, 1251u, 1252u, 1256u, 1258u, 12570u, 65001u, 0x10000u + kCp1257, 0xFFFFFFFFu}) {
    WCHAR dst[4] = {kUnitSentinel, kUnitSentinel, kUnitSentinel, kUnitSentinel};
    EXPECT_EQ(api().MultiByteToWideChar(cp, 0, "A", -1, dst, 4), 0) << cp;
    EXPECT_EQ(api().MultiByteToWideChar(cp, 0, "A", -1, nullptr, 0), 0) << cp;
    EXPECT_EQ(dst[0], kUnitSentinel) << cp;
  }
}

TEST(MultiByteToWideChar, FlagsChangeNothing) {
  WCHAR a[4], b[4];
  EXPECT_EQ(api().MultiByteToWideChar(0, 0, "\xE2z", -1, a, 4), 3);
  EXPECT_EQ(api().MultiByteToWideChar(0, 0xFFFFFFFFu, "\xE2z", -1, b, 4), 3);
  // Three units are the two characters and the terminator; the fourth is never written, so
  // comparing it would read an indeterminate value.
  EXPECT_EQ(std::memcmp(a, b, sizeof(WCHAR) * 3), 0);
}

TEST(WideCharToMultiByte, EveryByteComesBackUnchanged) {
  for (int b = 0; b < 256; ++b) {
    const char src = static_cast<char>(b);
    WCHAR unit = 0;
    ASSERT_EQ(api().MultiByteToWideChar(0, 0, &src, 1, &unit, 1), 1);
    char back[2] = {kByteSentinel, kByteSentinel};
    BOOL used = kFlagSentinel;
    ASSERT_EQ(api().WideCharToMultiByte(kCp1257, 0, &unit, 1, back, 1, nullptr, &used), 1);
    EXPECT_EQ(static_cast<unsigned char>(back[0]), b);
    EXPECT_EQ(back[1], kByteSentinel);
    // The flag must be cleared, not merely left unset. For b = 0x3F it also tells a genuine '?'
    // from a substituted one.
    EXPECT_EQ(used, 0) << "byte " << b;
  }
}

TEST(WideCharToMultiByte, EveryUnitOutsideTheCodePageTakesTheDefaultByte) {
  std::set<WCHAR> in_code_page;
  for (int b = 0; b < 256; ++b) in_code_page.insert(ExpectedUnit(b));
  // 256 distinct units mean that no two bytes share one, so each unit has a single correct byte on
  // the way back.
  ASSERT_EQ(in_code_page.size(), 256u);

  std::vector<WCHAR> all(65536);
  for (int u = 0; u < 65536; ++u) all[static_cast<size_t>(u)] = static_cast<WCHAR>(u);
  std::vector<char> out(65537, kByteSentinel);
  BOOL used = kFlagSentinel;
  // The explicit count matters: all[0] is the zero unit, and a length of -1 would end the
  // conversion there.
  ASSERT_EQ(api().WideCharToMultiByte(0, 0, all.data(), 65536, out.data(), 65536, nullptr, &used), 65536);
  EXPECT_EQ(used, -1);
  EXPECT_EQ(out[65536], kByteSentinel);
  int defaults = 0;
  for (int u = 0; u < 65536; ++u) {
    const unsigned char got = static_cast<unsigned char>(out[static_cast<size_t>(u)]);
    if (in_code_page.count(static_cast<WCHAR>(u))) {
      // Mapping the byte forward again avoids a second, reverse table: unit 0x0100 must yield
      // 0xC2, the one byte whose expected unit is 0x0100.
      ASSERT_EQ(ExpectedUnit(got), u) << "unit " << u;
    } else {
      ASSERT_EQ(got, '?') << "unit " << u;
      ++defaults;
    }
  }
  EXPECT_EQ(defaults, 65536 - 256);
}

struct WcRow {
  const char* what;
  std::vector<WCHAR> src;
  int cch;
  int cb;
  const char* default_char;
  int result;
  std::string written;
  // -1 once a default byte has been written, else 0. Counting alone leaves 0 even for a missing
  // unit, and the rows refused for a bad count or size expect 0 too.
  BOOL used;
};

TEST(WideCharToMultiByte, CountsDefaultsAndShortDestinations) {
  static const char kStar[] = "*";
  static const char kZero[] = "";
  const WcRow rows[] = {
      {"table units", {0x0100, 0x20AC, 0xF8FC, 0x0081, 0}, -1, 10, nullptr, 5, std::string("\xC2\x80\xA1\x81\0", 5), 0},
      {"missing unit, null default", {0x0430, 0}, -1, 10, nullptr, 2, std::string("?\0", 2), -1},
      {"missing unit, zero default", {0x0430, 0}, -1, 10, kZero, 2, std::string("?\0", 2), -1},
      {"missing unit, own default", {0x0430, 0}, -1, 10, kStar, 2, std::string("*\0", 2), -1},
      {"count only", {0x41, 0}, -1, 0, nullptr, 2, "", 0},
      {"count only, missing unit", {0x0430, 0}, -1, 0, kStar, 2, "", 0},
      {"destination fills first", {0x41, 0x42, 0x43}, 3, 2, nullptr, 2, "AB", 0},
      {"zero unit inside a count", {0, 0x41}, 2, 10, nullptr, 2, std::string("\0A", 2), 0},
      {"surrogate pair", {0xD83D, 0xDE00, 0}, -1, 10, nullptr, 3, std::string("??\0", 3), -1},
      {"-1, no room for the terminator", {0x41, 0}, -1, 1, nullptr, 1, "A", 0},
      {"count 0", {0x41}, 0, 10, nullptr, 0, "", 0},
      {"count -2", {0x41}, -2, 10, nullptr, 0, "", 0},
      {"negative destination", {0x41}, 1, -1, nullptr, 0, "", 0},
      {"default byte is not looked up", {0x0430}, 1, 1, "\xE2", 1, "\xE2", -1},
  };
  for (const WcRow& r : rows) {
    for (UINT cp : {0u, kCp1257}) {
      // A null flag pointer must be accepted with the same result and bytes; the local flag then
      // keeps its sentinel.
      for (bool want_flag : {true, false}) {
        std::vector<char> dst(20, kByteSentinel);
        BOOL used = kFlagSentinel;
        ASSERT_EQ(api().WideCharToMultiByte(cp, 0, r.src.data(), r.cch, r.cb == 0 ? nullptr : dst.data(), r.cb,
                                            r.default_char, want_flag ? &used : nullptr),
                  r.result)
            << r.what;
        EXPECT_EQ(used, want_flag ? r.used : kFlagSentinel) << r.what;
        for (size_t i = 0; i < dst.size(); ++i) {
          const char want = i < r.written.size() ? r.written[i] : kByteSentinel;
          EXPECT_EQ(dst[i], want) << r.what << " byte " << i;
        }
      }
    }
  }
}

TEST(WideCharToMultiByte, OtherCodePagesAreRefused) {
  // Code page 1257 lacks 0x0430, so a call that went ahead would write a default byte and set the
  // flag; both must stay untouched here, unlike after a bad count.
  const WCHAR src[] = {0x0430, 0};
  for (UINT cp : {1u, 775u, 1251u, 1252u, 65001u, 0x10000u + kCp1257}) {
    char dst[4] = {kByteSentinel, kByteSentinel, kByteSentinel, kByteSentinel};
    BOOL used = kFlagSentinel;
    EXPECT_EQ(api().WideCharToMultiByte(cp, 0, src, -1, dst, 4, nullptr, &used), 0) << cp;
    EXPECT_EQ(api().WideCharToMultiByte(cp, 0, src, -1, nullptr, 0, nullptr, &used), 0) << cp;
    EXPECT_EQ(used, kFlagSentinel) << cp;
    EXPECT_EQ(dst[0], kByteSentinel) << cp;
  }
}

// The literal is split after \xC2 because a hex escape takes every hex digit that follows, and the
// b of "bols" would be read as part of it.
TEST(Conversion, LatvianTextRoundTrips) {
  // "Ābols, ķirsis un žāvēta zivs" in code page 1257.
  const char text[] = "\xC2" "bols, \xED" "irsis un \xFE\xE2v\xE7" "ta zivs";
  const int n = static_cast<int>(sizeof text);  // with the zero byte
  // The first call only counts, and its result sizes the buffer for the second: 28 letters, spaces
  // and marks plus the zero byte make 29.
  ASSERT_EQ(api().MultiByteToWideChar(0, 0, text, -1, nullptr, 0), n);
  std::vector<WCHAR> wide(static_cast<size_t>(n));
  ASSERT_EQ(api().MultiByteToWideChar(0, 0, text, -1, wide.data(), n), n);
  EXPECT_EQ(wide[0], 0x0100);
  // Index 7 follows "Ābols," and a space, so this is the first letter of the second word, byte
  // 0xED.
  EXPECT_EQ(wide[7], 0x0137);
  EXPECT_EQ(wide[n - 1], 0);
  std::vector<char> back(static_cast<size_t>(n), kByteSentinel);
  BOOL used = kFlagSentinel;
  ASSERT_EQ(api().WideCharToMultiByte(kCp1257, 0, wide.data(), -1, back.data(), n, nullptr, &used), n);
  EXPECT_EQ(std::memcmp(back.data(), text, static_cast<size_t>(n)), 0);
  EXPECT_EQ(used, 0);
}

}  // namespace
}  // namespace mtest
