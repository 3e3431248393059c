// Bad and borderline input, one table for every family, on either back end:
// each row gives the documented result and leaves every byte it may not
// write as it was (buffers filled with 'x', units with 0xCCCC, flags 7).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "api.h"

namespace mtest {
namespace {

struct Scratch {
  char bytes[32];
  WCHAR units[32];
  BOOL flag = 7;
  Scratch() {
    std::memset(bytes, 'x', sizeof bytes);
    for (WCHAR& u : units) u = 0xCCCC;
  }
  int BytesWritten() const {
    int n = 0;
    for (int i = 0; i < 32; ++i) n += bytes[i] != 'x';
    return n;
  }
  int UnitsWritten() const {
    int n = 0;
    for (WCHAR u : units) n += u != 0xCCCC;
    return n;
  }
};

struct Row {
  const char* what;
  std::function<std::intptr_t(Scratch&)> call;
  std::intptr_t result;
  int bytes_written;  // bytes of the scratch buffer the call may change
  int units_written;
  BOOL flag;          // the used-default flag after the call
};

TEST(BadInput, EveryRowGivesItsResultAndTouchesNothingElse) {
  const Api& a = api();
  const WCHAR wa[] = {'a', 0};
  const Row rows[] = {
      // GetLocaleInfoA: refused locales and items, sizes 0 and below.
      {"locale 0", [&](Scratch& s) { return a.GetLocaleInfoA(0, 2, s.bytes, 32); }, 0, 0, 0, 7},
      {"LOCALE_USER_DEFAULT", [&](Scratch& s) { return a.GetLocaleInfoA(0x0400, 2, s.bytes, 32); }, 0, 0, 0, 7},
      {"item 0", [&](Scratch& s) { return a.GetLocaleInfoA(0x0426, 0, s.bytes, 32); }, 0, 0, 0, 7},
      {"item 0x1015", [&](Scratch& s) { return a.GetLocaleInfoA(0x0426, 0x1015, s.bytes, 32); }, 0, 0, 0, 7},
      {"item with a flag", [&](Scratch& s) { return a.GetLocaleInfoA(0x0426, 0x40000002, s.bytes, 32); }, 0, 0, 0, 7},
      {"size -1", [&](Scratch& s) { return a.GetLocaleInfoA(0x0426, 2, s.bytes, -1); }, 8, 0, 0, 7},
      {"size 0, null buffer", [&](Scratch&) { return a.GetLocaleInfoA(0x0426, 2, nullptr, 0); }, 8, 0, 0, 7},
      {"size 1", [&](Scratch& s) { return a.GetLocaleInfoA(0x0426, 2, s.bytes, 1); }, 1, 1, 0, 7},
      // MultiByteToWideChar: refused code pages, counts out of range, count only.
      {"MB code page 1", [&](Scratch& s) { return a.MultiByteToWideChar(1, 0, "a", -1, s.units, 32); }, 0, 0, 0, 7},
      {"MB code page 775", [&](Scratch& s) { return a.MultiByteToWideChar(775, 0, "a", -1, s.units, 32); }, 0, 0, 0, 7},
      {"MB count 0", [&](Scratch& s) { return a.MultiByteToWideChar(0, 0, "a", 0, s.units, 32); }, 0, 0, 0, 7},
      {"MB count -2", [&](Scratch& s) { return a.MultiByteToWideChar(0, 0, "a", -2, s.units, 32); }, 0, 0, 0, 7},
      {"MB size -1", [&](Scratch& s) { return a.MultiByteToWideChar(0, 0, "a", -1, s.units, -1); }, 0, 0, 0, 7},
      {"MB past a zero byte", [&](Scratch& s) { return a.MultiByteToWideChar(0, 0, "a\0b", 3, s.units, 32); }, 3, 0, 3, 7},
      {"MB count only", [&](Scratch&) { return a.MultiByteToWideChar(0, 0, "ab", -1, nullptr, 0); }, 3, 0, 0, 7},
      // WideCharToMultiByte: the same, and the optional pointers.
      {"WC code page 1252", [&](Scratch& s) { return a.WideCharToMultiByte(1252, 0, wa, -1, s.bytes, 32, nullptr, &s.flag); }, 0, 0, 0, 7},
      {"WC count 0", [&](Scratch& s) { return a.WideCharToMultiByte(0, 0, wa, 0, s.bytes, 32, nullptr, &s.flag); }, 0, 0, 0, 0},
      {"WC size -1", [&](Scratch& s) { return a.WideCharToMultiByte(0, 0, wa, -1, s.bytes, -1, nullptr, &s.flag); }, 0, 0, 0, 0},
      {"WC null flag", [&](Scratch& s) { return a.WideCharToMultiByte(0, 0, wa, -1, s.bytes, 32, nullptr, nullptr); }, 2, 2, 0, 7},
      {"WC count only", [&](Scratch& s) { return a.WideCharToMultiByte(0, 0, wa, -1, nullptr, 0, "*", &s.flag); }, 2, 0, 0, 0},
      // CompareStringA: no input is refused.
      {"compare nulls, count 0", [&](Scratch&) { return a.CompareStringA(0, 0, nullptr, 0, nullptr, 0); }, 2, 0, 0, 7},
      {"compare any flags", [&](Scratch&) { return a.CompareStringA(0xFFFFFFFF, 0xFFFFFFFF, "a", -7, "A", -1); }, 2, 0, 0, 7},
      {"compare past a zero byte", [&](Scratch&) { return a.CompareStringA(0, 0, "a\0b", 3, "a\0c", 3); }, 2, 0, 0, 7},
      // Case and OEM functions: counts of zero or less do nothing.
      {"CharUpperA 0", [&](Scratch&) { return reinterpret_cast<std::intptr_t>(a.CharUpperA(nullptr)); }, 0, 0, 0, 7},
      {"CharLowerA 255", [&](Scratch&) { return reinterpret_cast<std::intptr_t>(a.CharLowerA(reinterpret_cast<char*>(std::uintptr_t{0xDF}))); }, 0xFF, 0, 0, 7},
      {"CharUpperBuffA -1", [&](Scratch& s) { return a.CharUpperBuffA(s.bytes, -1); }, -1, 0, 0, 7},
      {"CharLowerBuffA 0", [&](Scratch& s) { return a.CharLowerBuffA(s.bytes, 0); }, 0, 0, 0, 7},
      {"CharToOemBuffA -5", [&](Scratch& s) { return a.CharToOemBuffA("\xC0", s.bytes, -5); }, -1, 0, 0, 7},
      {"OemToCharBuffA 0", [&](Scratch& s) { return a.OemToCharBuffA("\x80", s.bytes, 0); }, -1, 0, 0, 7},
      {"CharToOemA empty", [&](Scratch& s) { return a.CharToOemA("", s.bytes); }, -1, 0, 0, 7},
      {"IsCharAlphaA high bits", [&](Scratch&) { return a.IsCharAlphaA(static_cast<std::int32_t>(0xFFFFFF20u)); }, 0, 0, 0, 7},
  };
  for (const Row& r : rows) {
    Scratch s;
    EXPECT_EQ(r.call(s), r.result) << r.what;
    EXPECT_EQ(s.BytesWritten(), r.bytes_written) << r.what;
    EXPECT_EQ(s.UnitsWritten(), r.units_written) << r.what;
    EXPECT_EQ(s.flag, r.flag) << r.what;
  }
}

}  // namespace
}  // namespace mtest
