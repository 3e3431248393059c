// GetLocaleInfoA on either back end. The expected values come from the
// oracle: the locale's text encoded to code page 1257 by Python's codec.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "api.h"
#include "oracle.h"

namespace mtest {
namespace {

constexpr LCID kLatvian = 0x0426;
constexpr LCTYPE kNoUserOverride = 0x80000000u;
constexpr char kUntouched = 'x';

struct Buffer {
  char bytes[64];
  Buffer() { std::memset(bytes, kUntouched, sizeof bytes); }
  // True when no byte from index `from` on was written.
  bool UntouchedFrom(int from) const {
    for (int i = from; i < static_cast<int>(sizeof bytes); ++i)
      if (bytes[i] != kUntouched) return false;
    return true;
  }
};

const oracle::LocaleValue& Value(LCTYPE item) {
  for (const auto& v : oracle::kLocaleValues)
    if (v.item == item) return v;
  throw std::logic_error("no such item");
}

TEST(GetLocaleInfo, EveryValueReadsBackByteForByte) {
  ASSERT_EQ(oracle::kLocaleValueCount, 110);
  for (const auto& v : oracle::kLocaleValues) {
    for (LCTYPE item : {v.item, v.item | kNoUserOverride}) {
      Buffer b;
      ASSERT_EQ(api().GetLocaleInfoA(kLatvian, item, b.bytes, 40), v.size) << v.name;
      EXPECT_EQ(std::memcmp(b.bytes, v.bytes, static_cast<size_t>(v.size)), 0) << v.name;
      EXPECT_TRUE(b.UntouchedFrom(v.size)) << v.name;
      EXPECT_EQ(api().GetLocaleInfoA(kLatvian, item, nullptr, 0), v.size) << v.name;
    }
  }
}

// The buffer receives min(needed, cchData) bytes: a short buffer gets a
// cut value with no terminator, and nothing past it is written.
TEST(GetLocaleInfo, ValuesAreCutToTheBufferAndSizesQueried) {
  const LCTYPE items[] = {0x0002 /* SLANGUAGE */, 0x0004 /* SNATIVELANGNAME */, 0x000F /* STHOUSAND */,
                          0x0028 /* S1159, empty */, 0x0058 /* FONTSIGNATURE */, 0x1004 /* IDEFAULTANSICODEPAGE */};
  for (LCTYPE item : items) {
    const auto& v = Value(item);
    const int needed = v.size;
    for (int size : {needed + 1, needed, needed - 1, 1, 0, -1, 100, -2147483647 - 1}) {
      if (size == 0 && needed == 1) continue;  // covered by the 0 row already
      Buffer b;
      const int written = size <= 0 ? 0 : (size < needed ? size : needed);
      const int expected = size <= 0 ? needed : written;
      ASSERT_EQ(api().GetLocaleInfoA(kLatvian, item, b.bytes, size), expected) << v.name << " size " << size;
      EXPECT_EQ(std::memcmp(b.bytes, v.bytes, static_cast<size_t>(written)), 0) << v.name << " size " << size;
      EXPECT_TRUE(b.UntouchedFrom(written)) << v.name << " size " << size;
    }
  }
}

TEST(GetLocaleInfo, KnownValues) {
  Buffer b;
  EXPECT_EQ(api().GetLocaleInfoA(kLatvian, 0x0002, b.bytes, 3), 3);
  EXPECT_EQ(std::string(b.bytes, 4), "Latx");
  EXPECT_EQ(api().GetLocaleInfoA(kLatvian, 0x8000100E, b.bytes, 5), 1);  // SMONTHNAME13: empty
  EXPECT_EQ(b.bytes[0], 0);
  EXPECT_EQ(api().GetLocaleInfoA(kLatvian, 0x005A, b.bytes, 5), 3);
  EXPECT_STREQ(b.bytes, "LV");
  EXPECT_EQ(api().GetLocaleInfoA(kLatvian, 0x1014, b.bytes, 5), 2);
  EXPECT_STREQ(b.bytes, "1");
  EXPECT_EQ(api().GetLocaleInfoA(kLatvian, 0x000F, b.bytes, 5), 2);
  EXPECT_EQ(std::string(b.bytes, 2), std::string("\xA0\0", 2));
}

TEST(GetLocaleInfo, OnlyThePrimaryLanguageOfTheLocaleCounts) {
  for (LCID locale : {0x0026u, 0x0C26u, 0x10426u, 0xFFFFFC26u}) {
    for (const auto& v : oracle::kLocaleValues) {
      Buffer b;
      ASSERT_EQ(api().GetLocaleInfoA(locale, v.item, b.bytes, 40), v.size) << std::hex << locale << " " << v.name;
      EXPECT_EQ(std::memcmp(b.bytes, v.bytes, static_cast<size_t>(v.size)), 0);
    }
  }
}

TEST(GetLocaleInfo, OtherLocalesAreRefusedForEveryItem) {
  // The user and system default identifiers do not stand for the module's own locale.
  for (LCID locale : {0x0400u, 0x0800u, 0x0000u, 0x007Fu, 0x0409u, 0x0425u, 0x0427u, 0x0226u}) {
    for (const auto& v : oracle::kLocaleValues) {
      Buffer b;
      EXPECT_EQ(api().GetLocaleInfoA(locale, v.item, b.bytes, 40), 0) << std::hex << locale << " " << v.name;
      EXPECT_EQ(api().GetLocaleInfoA(locale, v.item, nullptr, 0), 0);
      EXPECT_TRUE(b.UntouchedFrom(0));
    }
  }
}

TEST(GetLocaleInfo, ItemsOutsideBothRangesAreRefused) {
  for (LCTYPE item : {0x0000u, 0x80000000u, 0x005Bu, 0x0FFFu, 0x1000u, 0x1015u, 0xFFFFFFFFu, 0x40000002u,
                      0x20001004u, 0x80000FFFu, 0x00011001u}) {
    Buffer b;
    EXPECT_EQ(api().GetLocaleInfoA(kLatvian, item, b.bytes, 40), 0) << std::hex << item;
    EXPECT_EQ(api().GetLocaleInfoA(kLatvian, item, nullptr, 0), 0) << std::hex << item;
    EXPECT_TRUE(b.UntouchedFrom(0)) << std::hex << item;
  }
}

}  // namespace
}  // namespace mtest
