// The module's constant tables. Every byte map is indexed by a byte taken
// as unsigned (0-255). The families do not share one code page layout: the
// locale values and AnsiToWideMap follow code page 1257; the case maps, the
// letter set and the sort weights follow code page 1251, and the OEM maps
// the pair 1251/866. No table converts between the layouts.
#pragma once

#include "mirelo/abi.h"

namespace mirelo {

// Locale values (localeinfo.cpp): zero-terminated code page 1257 strings,
// one per item, in item order.
inline constexpr LCTYPE kLocaleInfoFirst = 0x0001;
inline constexpr LCTYPE kLocaleInfoLast = 0x005A;
inline constexpr LCTYPE kLocaleInfoExtFirst = 0x1001;
inline constexpr LCTYPE kLocaleInfoExtLast = 0x1014;
inline constexpr int kLocaleInfoCount = kLocaleInfoLast - kLocaleInfoFirst + 1;           // 90
inline constexpr int kLocaleInfoExtCount = kLocaleInfoExtLast - kLocaleInfoExtFirst + 1;  // 20
inline constexpr LCTYPE kLocaleIDefaultAnsiCodePage = 0x1004;

extern const char* const LocaleInfoTable[kLocaleInfoCount];
extern const char* const LocaleInfoTableExt[kLocaleInfoExtCount];

// Case maps and letter set, code page 1251 layout (case.cpp).
extern const BYTE UpperCaseMap[256];
extern const BYTE LowerCaseMap[256];
extern const BYTE AlphaSet[256 / 8];

// ANSI (1251) to OEM (866) and back (oem.cpp).
extern const BYTE AnsiToOemMap[256];
extern const BYTE OemToAnsiMap[256];

// Sort weights, code page 1251 layout (compare.cpp).
extern const BYTE SortWeightMap[256];

// Code page 1257 to UTF-16 (convert.cpp).
extern const WCHAR AnsiToWideMap[256];

}  // namespace mirelo
