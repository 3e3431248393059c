// MultiByteToWideChar and WideCharToMultiByte between code page 1257 and
// UTF-16, and the lookup text that the second one searches.
#include <atomic>

#include "mirelo/exports.h"
#include "tables.h"

namespace mirelo {
namespace {

constexpr UINT kCpAcp = 0;
constexpr char kDefaultByte = '?';

// The ANSI code page that the locale reports, read from its own value; the
// module holds the number nowhere else.
UINT AcceptedCodePage() {
  const char* digits = LocaleInfoTableExt[kLocaleIDefaultAnsiCodePage - kLocaleInfoExtFirst];
  UINT cp = 0;
  for (; *digits >= '0' && *digits <= '9'; ++digits) cp = cp * 10 + static_cast<UINT>(*digits - '0');
  return cp;
}

bool CodePageServed(UINT cp) { return cp == kCpAcp || cp == AcceptedCodePage(); }

// WideLookupText: AnsiToWideMap as a text of 256 units in byte order, built
// by the first accepted WideCharToMultiByte and emptied at process detach.
// Its state moves Empty -> Building -> Built under one atomic; a caller that
// finds it Building waits until the builder has published it, so no caller
// ever searches a half-built text.
enum : int { kEmpty = 0, kBuilding = 1, kBuilt = 2 };
constexpr int kLookupUnits = 256;
WCHAR g_lookup_text[kLookupUnits];
std::atomic<int> g_lookup_state{kEmpty};

inline void CpuRelax() {
#if defined(__i386__) || defined(__x86_64__)
  __builtin_ia32_pause();
#endif
}

const WCHAR* AcquireWideLookupText() {
  if (g_lookup_state.load(std::memory_order_acquire) == kBuilt) return g_lookup_text;
  int expected = kEmpty;
  if (g_lookup_state.compare_exchange_strong(expected, kBuilding, std::memory_order_acquire)) {
    for (int i = 0; i < kLookupUnits; ++i) g_lookup_text[i] = AnsiToWideMap[i];
    g_lookup_state.store(kBuilt, std::memory_order_release);
    return g_lookup_text;
  }
  while (g_lookup_state.load(std::memory_order_acquire) != kBuilt) CpuRelax();
  return g_lookup_text;
}

// 1-based position of the first unit of the text equal to w, or 0.
int FindInLookupText(const WCHAR* text, WCHAR w) {
  for (int i = 0; i < kLookupUnits; ++i)
    if (text[i] == w) return i + 1;
  return 0;
}

char DefaultByte(LPCSTR lpDefaultChar) {
  return (lpDefaultChar == nullptr || *lpDefaultChar == 0) ? kDefaultByte : *lpDefaultChar;
}

}  // namespace

void ReleaseWideLookupText() {
  if (g_lookup_state.load(std::memory_order_acquire) == kEmpty) return;
  for (WCHAR& u : g_lookup_text) u = 0;
  g_lookup_state.store(kEmpty, std::memory_order_release);
}

bool WideLookupTextIsBuilt() { return g_lookup_state.load(std::memory_order_acquire) == kBuilt; }

extern "C" {

std::int32_t MIRELO_API MultiByteToWideChar(UINT CodePage, DWORD /*dwFlags*/, LPCSTR lpMultiByteStr,
                                            std::int32_t cbMultiByte, LPWSTR lpWideCharStr,
                                            std::int32_t cchWideChar) {
  if (!CodePageServed(CodePage)) return 0;
  std::int32_t n = 0;
  while ((cbMultiByte > n || cbMultiByte == -1) && (cchWideChar == 0 || cchWideChar > n)) {
    const BYTE b = static_cast<BYTE>(lpMultiByteStr[n]);
    if (cchWideChar != 0) lpWideCharStr[n] = AnsiToWideMap[b];
    ++n;
    if (b == 0 && cbMultiByte == -1) break;
  }
  return n;
}

std::int32_t MIRELO_API WideCharToMultiByte(UINT CodePage, DWORD /*dwFlags*/, LPCWSTR lpWideCharStr,
                                            std::int32_t cchWideChar, LPSTR lpMultiByteStr,
                                            std::int32_t cbMultiByte, LPCSTR lpDefaultChar,
                                            LPBOOL lpUsedDefaultChar) {
  if (!CodePageServed(CodePage)) return 0;
  const WCHAR* text = AcquireWideLookupText();
  std::int32_t n = 0;
  bool used_default = false;
  while ((cchWideChar > n || cchWideChar == -1) && (cbMultiByte == 0 || cbMultiByte > n)) {
    const WCHAR w = lpWideCharStr[n];
    if (cbMultiByte != 0) {
      const int p = FindInLookupText(text, w);
      if (p != 0) {
        lpMultiByteStr[n] = static_cast<char>(p - 1);
      } else {
        lpMultiByteStr[n] = DefaultByte(lpDefaultChar);
        used_default = true;
      }
    }
    ++n;
    if (w == 0 && cchWideChar == -1) break;
  }
  if (lpUsedDefaultChar != nullptr) *lpUsedDefaultChar = used_default ? kTrue : kFalse;
  return n;
}

}  // extern "C"
}  // namespace mirelo
