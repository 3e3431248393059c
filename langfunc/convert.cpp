// MultiByteToWideChar and WideCharToMultiByte between code page 1257 and
// UTF-16, and the lookup text that the second one searches.
#include <algorithm>
#include <atomic>
#include <iterator>

#include "plain_and_fast.h"
#include "mirelo/core.h"
#include "mirelo/exports.h"
#include "simd.h"
#include "tables.h"

namespace mirelo {
namespace {

constexpr UINT kCpAcp = 0;
constexpr char kDefaultByte = '?';
// Plain steps before and between runs of a vector kernel: a kernel stops
// only a block short of what it cannot take, so one block of plain steps
// follows. The first block is all that a short call needs; a masked
// kernel, where there is one, takes everything after it.
constexpr int kPlainSteps = 16;

// The ANSI code page that the locale reports, read from its own value; the
// module holds the number nowhere else. Two digits a step: the byte after a
// digit is still within the string.
UINT AcceptedCodePage() {
  const char* digits = LocaleInfoTableExt[kLocaleIDefaultAnsiCodePage - kLocaleInfoExtFirst];
  UINT cp = 0;
  for (;; digits += 2) {
    const UINT first = static_cast<UINT>(static_cast<BYTE>(digits[0])) - '0';
    if (first > 9) return cp;
    const UINT second = static_cast<UINT>(static_cast<BYTE>(digits[1])) - '0';
    if (second > 9) return cp * 10 + first;
    cp = cp * 100 + first * 10 + second;
  }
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
  std::fill(std::begin(g_lookup_text), std::end(g_lookup_text), WCHAR{0});
  g_lookup_state.store(kEmpty, std::memory_order_release);
}

bool WideLookupTextIsBuilt() { return g_lookup_state.load(std::memory_order_acquire) == kBuilt; }

// The plain loops: the reference for both directions.
std::int32_t MultiByteToWideCharPlain(LPCSTR lpMultiByteStr, std::int32_t cbMultiByte, LPWSTR lpWideCharStr,
                                      std::int32_t cchWideChar) {
  std::int32_t n = 0;
  while ((cbMultiByte > n || cbMultiByte == -1) && (cchWideChar == 0 || cchWideChar > n)) {
    const BYTE b = static_cast<BYTE>(lpMultiByteStr[n]);
    if (cchWideChar != 0) lpWideCharStr[n] = AnsiToWideMap[b];
    ++n;
    if (b == 0 && cbMultiByte == -1) break;
  }
  return n;
}

std::int32_t WideCharToMultiBytePlain(LPCWSTR lpWideCharStr, std::int32_t cchWideChar, LPSTR lpMultiByteStr,
                                      std::int32_t cbMultiByte, LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar) {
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

// The fast paths walk the same way: the loop conditions of the plain loops
// folded into one bound (source count or destination size, whichever
// applies and is smaller), vector kernels taking whole blocks ahead, and a
// block of plain steps wherever a kernel stops. Where the processor has the
// masked kernels, the first block of plain steps (all that a short call
// needs) is followed by one masked kernel for all the rest.
namespace {

constexpr std::int32_t kUnbounded = 0x7FFFFFFF;

std::int32_t Bound(std::int32_t source_count, std::int32_t destination_size) {
  std::int32_t bound = source_count > 0 ? source_count : kUnbounded;
  if (destination_size > 0 && destination_size < bound) bound = destination_size;
  return bound;
}

}  // namespace

namespace {

// The fast path of MultiByteToWideChar, built into the export itself so
// that a short call makes no call before the first byte is written.
__attribute__((always_inline)) inline std::int32_t WidenCall(LPCSTR source, std::int32_t cb, LPWSTR dst,
                                                             std::int32_t cch) {
  const BYTE* src = reinterpret_cast<const BYTE*>(source);
  if (cb == 0 || cb < -1 || cch < 0) return 0;
  if (cb > 0 && cch == 0) return cb;  // counted and only counted: nothing to read
  const std::int32_t bound = Bound(cb, cch);
  const bool to_zero = cb == -1;
  const bool write = cch != 0;
  std::int32_t n = 0;
  for (;;) {
    const std::int32_t steps_end = bound - n < kPlainSteps ? bound : n + kPlainSteps;
    for (; n < steps_end; ++n) {
      const BYTE b = src[n];
      if (write) dst[n] = AnsiToWideMap[b];
      if (b == 0 && to_zero) return n + 1;
    }
    if (n == bound) return n;
    const simd::Ahead ahead = simd::WidenAhead(src + n, write ? dst + n : nullptr, bound - n, to_zero, write);
    n += ahead.done;
    if (ahead.finished) return n;
  }
}

__attribute__((always_inline)) inline std::int32_t NarrowSteps(const WCHAR* src, char* dst, std::int32_t bound,
                                                               bool to_zero, bool write, const WCHAR* text,
                                                               char default_byte, bool* used_default) {
  std::int32_t n = 0;
  for (;;) {
    const std::int32_t steps_end = bound - n < kPlainSteps ? bound : n + kPlainSteps;
    for (; n < steps_end; ++n) {
      const WCHAR w = src[n];
      if (write) {
        const int p = simd::FindInText(text, w);
        if (p != 0) {
          dst[n] = static_cast<char>(p - 1);
        } else {
          dst[n] = default_byte;
          *used_default = true;
        }
      }
      if (w == 0 && to_zero) return n + 1;
    }
    if (n == bound) return n;
    const simd::Ahead ahead = simd::NarrowAhead(src + n, write ? dst + n : nullptr, bound - n, to_zero, write, text,
                                                default_byte, used_default);
    n += ahead.done;
    if (ahead.finished) return n;
  }
}

// The fast path of WideCharToMultiByte, built into the export as WidenCall is.
__attribute__((always_inline)) inline std::int32_t NarrowCall(LPCWSTR src, std::int32_t cch, LPSTR dst,
                                                              std::int32_t cb, LPCSTR lpDefaultChar,
                                                              LPBOOL lpUsedDefaultChar) {
  const WCHAR* text = AcquireWideLookupText();
  bool used_default = false;
  std::int32_t n = 0;
  if (!(cch == 0 || cch < -1 || cb < 0)) {
    const std::int32_t bound = Bound(cch, cb);
    const bool to_zero = cch == -1;
    const bool write = cb != 0;
    const char default_byte = write ? DefaultByte(lpDefaultChar) : kDefaultByte;
    n = NarrowSteps(src, dst, bound, to_zero, write, text, default_byte, &used_default);
  }
  if (lpUsedDefaultChar != nullptr) *lpUsedDefaultChar = used_default ? kTrue : kFalse;
  return n;
}

}  // namespace

std::int32_t MultiByteToWideCharFast(LPCSTR source, std::int32_t cb, LPWSTR dst, std::int32_t cch) {
  return WidenCall(source, cb, dst, cch);
}

std::int32_t WideCharToMultiByteFast(LPCWSTR src, std::int32_t cch, LPSTR dst, std::int32_t cb, LPCSTR lpDefaultChar,
                                     LPBOOL lpUsedDefaultChar) {
  return NarrowCall(src, cch, dst, cb, lpDefaultChar, lpUsedDefaultChar);
}

std::int32_t MIRELO_API MultiByteToWideChar(UINT CodePage, DWORD /*dwFlags*/, LPCSTR lpMultiByteStr,
                                            std::int32_t cbMultiByte, LPWSTR lpWideCharStr,
                                            std::int32_t cchWideChar) {
  if (!CodePageServed(CodePage)) return 0;
  return simd::HasVectorKernels() ? WidenCall(lpMultiByteStr, cbMultiByte, lpWideCharStr, cchWideChar)
                           : MultiByteToWideCharPlain(lpMultiByteStr, cbMultiByte, lpWideCharStr, cchWideChar);
}

std::int32_t MIRELO_API WideCharToMultiByte(UINT CodePage, DWORD /*dwFlags*/, LPCWSTR lpWideCharStr,
                                            std::int32_t cchWideChar, LPSTR lpMultiByteStr,
                                            std::int32_t cbMultiByte, LPCSTR lpDefaultChar,
                                            LPBOOL lpUsedDefaultChar) {
  if (!CodePageServed(CodePage)) return 0;
  return simd::HasVectorKernels() ? NarrowCall(lpWideCharStr, cchWideChar, lpMultiByteStr, cbMultiByte, lpDefaultChar,
                                        lpUsedDefaultChar)
                           : WideCharToMultiBytePlain(lpWideCharStr, cchWideChar, lpMultiByteStr, cbMultiByte,
                                                      lpDefaultChar, lpUsedDefaultChar);
}

}  // namespace mirelo
