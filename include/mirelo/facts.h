// The facts that the core, the bridge and the tool share: the one locale
// that mirelo answers for, its code page, and the numbers of the flags and
// results of the calls they make or answer. Plain constants of the widths
// in abi.h; nothing here comes from a platform header.
#pragma once

#include <cstdint>

#include "mirelo/abi.h"

namespace mirelo {

// LANG_LATVIAN: the primary language, bits 0-9 of a language identifier.
inline constexpr LCID kPrimaryLanguageMask = 0x3FF;
inline constexpr LCID kLangLatvian = 0x26;
// Latvian with SUBLANG_DEFAULT (1) in bits 10-15: the language identifier,
// and with SORT_DEFAULT (0) in bits 16-19 the locale identifier.
inline constexpr LANGID kLangIdLatvian = static_cast<LANGID>(kLangLatvian | 1u << 10);
inline constexpr LCID kLatvian = kLangIdLatvian;
static_assert(kLatvian == 0x0426, "Latvian, default sublanguage and sort");
// Whether `locale` is Latvian: only its primary language counts.
constexpr bool IsLatvian(LCID locale) { return (locale & kPrimaryLanguageMask) == kLangLatvian; }

// The locale's ANSI code page.
inline constexpr UINT kLatvianCodePage = 1257;

// CompareStringA's flags: NORM_IGNORECASE, SORT_STRINGSORT.
inline constexpr DWORD kNormIgnoreCase = 0x00000001;
inline constexpr DWORD kSortStringSort = 0x00001000;
// CompareStringA's results: CSTR_LESS_THAN, CSTR_EQUAL, CSTR_GREATER_THAN.
inline constexpr std::int32_t kLessThan = 1;
inline constexpr std::int32_t kEqual = 2;
inline constexpr std::int32_t kGreaterThan = 3;

// GetLocaleInfo's flag bits: LOCALE_NOUSEROVERRIDE, LOCALE_USE_CP_ACP,
// LOCALE_RETURN_NUMBER; and the items LOCALE_ILANGUAGE and
// LOCALE_IDEFAULTLANGUAGE.
inline constexpr LCTYPE kNoUserOverride = 0x80000000u;
inline constexpr LCTYPE kUseCpAcp = 0x40000000u;
inline constexpr LCTYPE kReturnNumber = 0x20000000u;
inline constexpr LCTYPE kILanguage = 0x0001;
inline constexpr LCTYPE kIDefaultLanguage = 0x0009;

}  // namespace mirelo
