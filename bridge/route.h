// Who answers a call that a bound host makes through the bridge:
// mirelo.dll where it answers such a call, else the system's function of
// the same name with the arguments as given. The functions take their two
// answerers as a type, `Calls`, with static functions:
//   SystemMultiByteToWideChar, SystemWideCharToMultiByte,
//   SystemGetLocaleInfoA, SystemGetLocaleInfoW, SetLastError: the system's;
//   MireloMultiByteToWideChar, MireloWideCharToMultiByte,
//   MireloGetLocaleInfoA: mirelo.dll's.
// The DLL gives its imports; the native tests and fuzzers give the core
// and a stand-in for the system. Nothing here keeps state.
#pragma once

#include <cstdint>

#include "mirelo/abi.h"
#include "mirelo/facts.h"

namespace mirelo::bridge {

inline constexpr UINT kCpAcp = 0;
inline constexpr UINT kCpThreadAcp = 3;

inline constexpr DWORD kErrorInsufficientBuffer = 122;
inline constexpr DWORD kErrorInvalidFlags = 1004;

// Whether mirelo.dll converts with `code_page`, and the number it is
// asked with: a Latvian thread's ANSI code page is 1257.
constexpr bool MireloConverts(UINT code_page) {
  return code_page == kCpAcp || code_page == kLatvianCodePage || code_page == kCpThreadAcp;
}
constexpr UINT MireloCodePage(UINT code_page) { return code_page == kCpThreadAcp ? kLatvianCodePage : code_page; }

// The locale that mirelo.dll is asked for `locale`, or 0 when the system
// answers it: a Latvian locale as it is, a default locale as Latvian.
constexpr LCID MireloLocale(LCID locale) {
  if (IsLatvian(locale)) return locale;
  switch (locale) {
    case 0x0000:  // LOCALE_NEUTRAL
    case 0x0400:  // LOCALE_USER_DEFAULT
    case 0x0800:  // LOCALE_SYSTEM_DEFAULT
    case 0x0C00:  // LOCALE_CUSTOM_DEFAULT
    case 0x1000:  // LOCALE_CUSTOM_UNSPECIFIED
    case 0x1400:  // LOCALE_CUSTOM_UI_DEFAULT
      return kLatvian;
    default:
      return 0;
  }
}

// The number that a value of `item` stands for: decimal digits, or hex
// digits for the two language identifiers. False for any other value.
constexpr bool NumberOf(const char* value, std::int32_t length, LCTYPE item, DWORD& number) {
  const DWORD base = item == kILanguage || item == kIDefaultLanguage ? 16 : 10;
  if (length <= 0 || length > 8) return false;
  DWORD n = 0;
  for (std::int32_t i = 0; i < length; ++i) {
    const char c = value[i];
    DWORD digit = 0;
    if (c >= '0' && c <= '9')
      digit = static_cast<DWORD>(c - '0');
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = static_cast<DWORD>(c - 'A' + 10);
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = static_cast<DWORD>(c - 'a' + 10);
    else
      return false;
    n = n * base + digit;
  }
  number = n;
  return true;
}

// Longer than every value that mirelo.dll holds.
inline constexpr std::int32_t kValueRoom = 96;

// LOCALE_RETURN_NUMBER: mirelo's value of `item` as a DWORD in the
// buffer, which counts `units` of its own to a DWORD (4 bytes, 2 UTF-16
// units). The system's failures: a value that is no number, a buffer too
// small. A size of 0 or less asks for the size.
template <class Calls>
std::int32_t Number(LCID locale, LCTYPE item, void* data, std::int32_t cch, std::int32_t units) {
  char value[kValueRoom];
  const std::int32_t n = Calls::MireloGetLocaleInfoA(locale, item, value, kValueRoom);
  DWORD number = 0;
  if (n < 1 || value[n - 1] != '\0' || !NumberOf(value, n - 1, item, number)) {
    Calls::SetLastError(kErrorInvalidFlags);
    return 0;
  }
  if (cch <= 0) return units;
  if (cch < units) {
    Calls::SetLastError(kErrorInsufficientBuffer);
    return 0;
  }
  auto* out = static_cast<BYTE*>(data);
  for (int k = 0; k < 4; ++k) out[k] = static_cast<BYTE>(number >> (8 * k));
  return units;
}

template <class Calls>
std::int32_t MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR s, std::int32_t n, LPWSTR w, std::int32_t cch) {
  if (MireloConverts(code_page)) return Calls::MireloMultiByteToWideChar(MireloCodePage(code_page), flags, s, n, w, cch);
  return Calls::SystemMultiByteToWideChar(code_page, flags, s, n, w, cch);
}

template <class Calls>
std::int32_t WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR w, std::int32_t n, LPSTR s, std::int32_t cb,
                                 LPCSTR default_char, LPBOOL used_default) {
  if (MireloConverts(code_page))
    return Calls::MireloWideCharToMultiByte(MireloCodePage(code_page), flags, w, n, s, cb, default_char, used_default);
  return Calls::SystemWideCharToMultiByte(code_page, flags, w, n, s, cb, default_char, used_default);
}

// The item that mirelo.dll is asked for: without the flags that change
// nothing in its answer, and without LOCALE_RETURN_NUMBER, which `number`
// then says.
struct Item {
  LCTYPE type;
  bool number;
};
constexpr Item MireloItem(LCTYPE type) {
  const LCTYPE t = type & ~(kNoUserOverride | kUseCpAcp);
  return {t & ~kReturnNumber, (t & kReturnNumber) != 0};
}

// What GetLocaleInfoA and GetLocaleInfoW share: the system's answer where
// mirelo.dll does not answer `locale`, a number in the buffer, which counts
// `units` to a DWORD, or else `text`'s answer for mirelo's locale and item.
template <class Calls, class Char, class System, class Text>
std::int32_t LocaleInfo(LCID locale, LCTYPE type, Char* data, std::int32_t cch, std::int32_t units, System system,
                        Text text) {
  const LCID to = MireloLocale(locale);
  if (to == 0) return system(locale, type, data, cch);
  const Item item = MireloItem(type);
  if (item.number) return Number<Calls>(to, item.type, data, cch, units);
  return text(to, item.type);
}

template <class Calls>
std::int32_t GetLocaleInfoA(LCID locale, LCTYPE type, LPSTR data, std::int32_t cch) {
  return LocaleInfo<Calls>(locale, type, data, cch, 4, Calls::SystemGetLocaleInfoA,
                           [&](LCID to, LCTYPE item) { return Calls::MireloGetLocaleInfoA(to, item, data, cch); });
}

// mirelo's value widened by mirelo's own conversion, so that the A and W
// forms agree; a size of 0 or less asks for the size, as the A form.
template <class Calls>
std::int32_t GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, std::int32_t cch) {
  const auto widened = [&](LCID to, LCTYPE item) -> std::int32_t {
    char value[kValueRoom];
    const std::int32_t n = Calls::MireloGetLocaleInfoA(to, item, value, kValueRoom);
    if (n == 0) return 0;
    return Calls::MireloMultiByteToWideChar(kLatvianCodePage, 0, value, n, data, cch < 0 ? 0 : cch);
  };
  return LocaleInfo<Calls>(locale, type, data, cch, 2, Calls::SystemGetLocaleInfoW, widened);
}

// The identity of a Latvian system, which the module does not export.
constexpr UINT GetACP() { return kLatvianCodePage; }
constexpr LCID GetThreadLocale() { return kLatvian; }

}  // namespace mirelo::bridge
