// The bridge's routing on the native core, with a stand-in for the system
// that answers with a number of its own: every code page 0 to 65535 in
// both directions, the locales and item flags of GetLocaleInfoA and
// GetLocaleInfoW, LOCALE_RETURN_NUMBER and its sizes. Expected values come
// from the oracle's locale values, not from the core.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "mirelo/exports.h"
#include "oracle.h"
#include "route.h"

namespace {

using mirelo::BOOL;
using mirelo::WCHAR;
namespace bridge = mirelo::bridge;

constexpr int kSystem = 0x5157;

struct Record {
  int system = 0;
  std::uint32_t arg = 0;  // the code page or the locale the system got
  std::uint32_t type = 0;
  std::uint32_t last_error = 0;
};
Record g;

struct Calls {
  static int SystemMultiByteToWideChar(std::uint32_t cp, std::uint32_t, const char*, int, WCHAR*, int) {
    g.system++, g.arg = cp;
    return kSystem;
  }
  static int SystemWideCharToMultiByte(std::uint32_t cp, std::uint32_t, const WCHAR*, int, char*, int, const char*,
                                       BOOL*) {
    g.system++, g.arg = cp;
    return kSystem;
  }
  static int SystemGetLocaleInfoA(std::uint32_t l, std::uint32_t t, char*, int) {
    g.system++, g.arg = l, g.type = t;
    return kSystem;
  }
  static int SystemGetLocaleInfoW(std::uint32_t l, std::uint32_t t, WCHAR*, int) {
    g.system++, g.arg = l, g.type = t;
    return kSystem;
  }
  static void SetLastError(std::uint32_t e) { g.last_error = e; }
  static int MireloMultiByteToWideChar(std::uint32_t cp, std::uint32_t f, const char* s, int n, WCHAR* w, int c) {
    return mirelo::MultiByteToWideChar(cp, f, s, n, w, c);
  }
  static int MireloWideCharToMultiByte(std::uint32_t cp, std::uint32_t f, const WCHAR* w, int n, char* s, int c,
                                       const char* d, BOOL* u) {
    return mirelo::WideCharToMultiByte(cp, f, w, n, s, c, d, u);
  }
  static int MireloGetLocaleInfoA(std::uint32_t l, std::uint32_t t, char* d, int n) {
    return mirelo::GetLocaleInfoA(l, t, d, n);
  }
};

// The oracle's value of an item, with its zero byte.
std::string Value(std::uint32_t item) {
  for (const oracle::LocaleValue& v : oracle::kLocaleValues)
    if (v.item == item) return std::string(reinterpret_cast<const char*>(v.bytes), static_cast<size_t>(v.size));
  return {};
}

TEST(Bridge, EveryCodePageGoesToMireloOrToTheSystem) {
  const char text[] = "\xE2\xC2 a";
  const WCHAR wide[] = {0x0101, 0x0100, 'a', 0};
  for (std::uint32_t cp = 0; cp <= 0xFFFF; ++cp) {
    const bool mirelo = cp == 0 || cp == 3 || cp == 1257;
    g = Record{};
    WCHAR w[8] = {};
    const int r = bridge::MultiByteToWideChar<Calls>(cp, 0, text, -1, w, 8);
    char b[8] = {};
    const int rb = bridge::WideCharToMultiByte<Calls>(cp, 0, wide, -1, b, 8, nullptr, nullptr);
    if (!mirelo) {
      ASSERT_EQ(r, kSystem) << cp;
      ASSERT_EQ(rb, kSystem) << cp;
      ASSERT_EQ(g.system, 2) << cp;
      ASSERT_EQ(g.arg, cp);
      continue;
    }
    // Code page 1257, read by Python's codec: a-macron, A-macron, space, a.
    ASSERT_EQ(g.system, 0) << cp;
    ASSERT_EQ(r, 5) << cp;
    EXPECT_EQ(w[0], oracle::kCp1257[0xE2]);
    EXPECT_EQ(w[1], oracle::kCp1257[0xC2]);
    ASSERT_EQ(rb, 4) << cp;
    EXPECT_STREQ(b, "\xE2\xC2" "a");
  }
}

TEST(Bridge, LatvianAndDefaultLocalesGoToMireloWithoutTheirFlags) {
  const std::string decimal = Value(0x000E);
  for (std::uint32_t locale : {0x0426u, 0x0026u, 0x10426u, 0u, 0x0400u, 0x0800u, 0x0C00u, 0x1000u, 0x1400u}) {
    for (std::uint32_t flags : {0u, 0x80000000u, 0x40000000u, 0xC0000000u}) {
      g = Record{};
      char a[16] = {};
      ASSERT_EQ(bridge::GetLocaleInfoA<Calls>(locale, 0x000E | flags, a, 16), static_cast<int>(decimal.size()))
          << std::hex << locale << " " << flags;
      EXPECT_EQ(std::string(a, decimal.size()), decimal);
      WCHAR w[16] = {};
      ASSERT_EQ(bridge::GetLocaleInfoW<Calls>(locale, 0x000E | flags, w, 16), static_cast<int>(decimal.size()));
      EXPECT_EQ(w[0], oracle::kCp1257[static_cast<unsigned char>(decimal[0])]);
      EXPECT_EQ(g.system, 0);
    }
  }
  // Every other locale goes to the system as it was asked: among them the
  // languages beside Latvian, Latvian's number with a bit above its ten,
  // and the default after the last one taken.
  for (std::uint32_t locale : {0x0409u, 0x0419u, 0x007Fu, 0x0427u, 0x0425u, 0x0226u, 0x0126u, 0x1800u}) {
    g = Record{};
    char a[4];
    WCHAR w[4];
    EXPECT_EQ(bridge::GetLocaleInfoA<Calls>(locale, 0x8000000E, a, 4), kSystem);
    EXPECT_EQ(bridge::GetLocaleInfoW<Calls>(locale, 0x2000000E, w, 4), kSystem);
    EXPECT_EQ(g.system, 2);
    EXPECT_EQ(g.arg, locale);
    EXPECT_EQ(g.type, 0x2000000Eu);
  }
}

TEST(Bridge, GetLocaleInfoWAnswersAsTheAFormDoes) {
  const std::string name = Value(0x0004);  // latviešu, with its zero
  WCHAR w[16];
  EXPECT_EQ(bridge::GetLocaleInfoW<Calls>(0x0426, 0x0004, nullptr, 0), static_cast<int>(name.size()));
  EXPECT_EQ(bridge::GetLocaleInfoW<Calls>(0x0426, 0x0004, nullptr, -1), static_cast<int>(name.size()));
  ASSERT_EQ(bridge::GetLocaleInfoW<Calls>(0x0426, 0x0004, w, 16), static_cast<int>(name.size()));
  for (size_t i = 0; i < name.size(); ++i) EXPECT_EQ(w[i], oracle::kCp1257[static_cast<unsigned char>(name[i])]) << i;
  EXPECT_EQ(bridge::GetLocaleInfoW<Calls>(0x0426, 0x005B, w, 16), 0);  // no such item
}

TEST(Bridge, ReturnNumberGivesADword) {
  struct Row {
    std::uint32_t item;
    std::uint32_t number;
  };
  // Decimal values, and the two language identifiers in hexadecimal.
  for (const Row row : {Row{0x0011, 2}, Row{0x0005, 371}, Row{0x1004, 1257}, Row{0x0001, 0x0426}, Row{0x0009, 0x0426}}) {
    unsigned char a[8] = {0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC};
    ASSERT_EQ(bridge::GetLocaleInfoA<Calls>(0x0400, 0x20000000 | row.item, reinterpret_cast<char*>(a), 8), 4);
    std::uint32_t got;
    std::memcpy(&got, a, 4);
    EXPECT_EQ(got, row.number) << row.item;
    EXPECT_EQ(a[4], 0xCC);
    WCHAR w[4] = {};
    ASSERT_EQ(bridge::GetLocaleInfoW<Calls>(0x0426, 0xA0000000 | row.item, w, 2), 2);
    std::memcpy(&got, w, 4);
    EXPECT_EQ(got, row.number);
  }
  char small[4];
  EXPECT_EQ(bridge::GetLocaleInfoA<Calls>(0x0426, 0x20000011, nullptr, 0), 4);
  g = Record{};
  EXPECT_EQ(bridge::GetLocaleInfoA<Calls>(0x0426, 0x20000011, small, 3), 0);
  EXPECT_EQ(g.last_error, bridge::kErrorInsufficientBuffer);
  g = Record{};
  EXPECT_EQ(bridge::GetLocaleInfoA<Calls>(0x0426, 0x20000002, small, 4), 0);  // "Latvian" is no number
  EXPECT_EQ(g.last_error, bridge::kErrorInvalidFlags);
}

TEST(Bridge, GetLocaleInfoWGivesEveryValueWhole) {
  for (const oracle::LocaleValue& v : oracle::kLocaleValues) {
    WCHAR w[64] = {};
    ASSERT_EQ(bridge::GetLocaleInfoW<Calls>(0x0426, v.item, w, 64), v.size) << v.name;
    for (int i = 0; i < v.size; ++i) EXPECT_EQ(w[i], oracle::kCp1257[v.bytes[i]]) << v.name << " " << i;
  }
}

TEST(Bridge, ReturnNumberAtTheEdgesOfItsBuffer) {
  struct Row {
    bool wide;
    int cch;
    int result;
    std::uint32_t last_error;
  };
  // A DWORD takes 4 bytes or 2 UTF-16 units: one less is too small, a size
  // of 0 or less asks for the size.
  for (const Row row : {Row{false, 4, 4, 0}, Row{false, 3, 0, bridge::kErrorInsufficientBuffer}, Row{false, -1, 4, 0},
                        Row{true, 2, 2, 0}, Row{true, 1, 0, bridge::kErrorInsufficientBuffer}, Row{true, 0, 2, 0},
                        Row{true, -1, 2, 0}}) {
    g = Record{};
    WCHAR buffer[4] = {};
    const int r = row.wide ? bridge::GetLocaleInfoW<Calls>(0x0426, 0x20000011, buffer, row.cch)
                           : bridge::GetLocaleInfoA<Calls>(0x0426, 0x20000011, reinterpret_cast<char*>(buffer), row.cch);
    EXPECT_EQ(r, row.result) << row.wide << " " << row.cch;
    EXPECT_EQ(g.last_error, row.last_error) << row.wide << " " << row.cch;
    if (row.result != 0 && row.cch > 0) {
      EXPECT_EQ(buffer[0], 2) << row.wide;  // two digits after the decimal point
    }
  }
}

TEST(Bridge, NumbersOfUpToEightDigits) {
  struct Row {
    const char* text;
    std::uint32_t item;
    bool number;
  };
  // Decimal, and hexadecimal for the two language identifiers; the digits
  // at each end of their ranges, and the characters beside them.
  const Row rows[] = {
      {"12345678", 0x0011, true}, {"123456789", 0x0011, false}, {"", 0x0011, false},     {"09", 0x0011, true},
      {"/", 0x0011, false},       {":", 0x0011, false},         {"A", 0x0011, false},    {"FFFFFFFF", 0x0001, true},
      {"FFFFFFFFF", 0x0001, false}, {"0426", 0x0009, true},     {"AFaf09", 0x0001, true}, {"@", 0x0001, false},
      {"G", 0x0001, false},       {"`", 0x0001, false},         {"g", 0x0009, false},    {"A", 0x0002, false},
      {"A", 0x0008, false},       {"A", 0x000A, false},
  };
  for (const Row& row : rows) {
    const auto length = static_cast<std::int32_t>(std::strlen(row.text));
    std::uint32_t got = 0xCCCCCCCC;
    ASSERT_EQ(bridge::NumberOf(row.text, length, row.item, got), row.number) << row.text << " " << row.item;
    const int base = row.item == 0x0001 || row.item == 0x0009 ? 16 : 10;
    if (row.number) {
      EXPECT_EQ(got, std::strtoul(row.text, nullptr, base)) << row.text;
    }
  }
}

TEST(Bridge, TheIdentityOfALatvianSystem) {
  EXPECT_EQ(bridge::GetACP(), 1257u);
  EXPECT_EQ(bridge::GetThreadLocale(), 0x0426u);
}

}  // namespace
