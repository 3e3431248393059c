// MultiByteToWideChar and WideCharToMultiByte between code page 1257 and
// UTF-16, and the lookup text that the second one searches.
#include <algorithm>
#include <atomic>
#include <iterator>

#include "code_page.h"
#include "plain_and_fast.h"
#include "simd/convert_walk.h"
#include "mirelo/core.h"
#include "mirelo/exports.h"
#include "simd.h"
#include "tables.h"

namespace mirelo {

using namespace walk;

WCHAR walk::g_lookup_text[kLookupUnits];
std::atomic<int> walk::g_lookup_state{kEmpty};

namespace {

inline void CpuRelax() {
#if defined(__i386__) || defined(__x86_64__)
  __builtin_ia32_pause();
#endif
}

// 1-based position of the first unit of the text equal to w, or 0.
int FindInLookupText(const WCHAR* text, WCHAR w) {
  for (int i = 0; i < kLookupUnits; ++i)
    if (text[i] == w) return i + 1;
  return 0;
}

}  // namespace

const WCHAR* walk::BuildWideLookupText() {
  int expected = kEmpty;
  if (g_lookup_state.compare_exchange_strong(expected, kBuilding, std::memory_order_acquire)) {
    for (int i = 0; i < kLookupUnits; ++i) g_lookup_text[i] = AnsiToWideMap[i];
    g_lookup_state.store(kBuilt, std::memory_order_release);
    return g_lookup_text;
  }
  while (g_lookup_state.load(std::memory_order_acquire) != kBuilt) CpuRelax();
  return g_lookup_text;
}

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

}  // namespace

std::int32_t MultiByteToWideCharFast(LPCSTR source, std::int32_t cb, LPWSTR dst, std::int32_t cch) {
  return WidenCall(source, cb, dst, cch);
}

std::int32_t WideCharToMultiByteFast(LPCWSTR src, std::int32_t cch, LPSTR dst, std::int32_t cb, LPCSTR lpDefaultChar,
                                     LPBOOL lpUsedDefaultChar) {
  if (simd::HasSearchingWalk())
    return simd::WideCharToMultiByteWalk(kCpAcp, 0, src, cch, dst, cb, lpDefaultChar, lpUsedDefaultChar);
  return NarrowCall<PlainSearch>(src, cch, dst, cb, lpDefaultChar, lpUsedDefaultChar);
}

std::int32_t MIRELO_API MultiByteToWideChar(UINT CodePage, DWORD /*dwFlags*/, LPCSTR lpMultiByteStr,
                                            std::int32_t cbMultiByte, LPWSTR lpWideCharStr,
                                            std::int32_t cchWideChar) {
  if (!CodePageServed(CodePage)) return 0;
  return simd::HasVectorKernels() ? WidenCall(lpMultiByteStr, cbMultiByte, lpWideCharStr, cchWideChar)
                           : MultiByteToWideCharPlain(lpMultiByteStr, cbMultiByte, lpWideCharStr, cchWideChar);
}

namespace {

// WideCharToMultiByte where the processor lacks the walk built for AVX2.
__attribute__((noinline)) std::int32_t MIRELO_API WideCharToMultiByteHere(UINT CodePage, DWORD, LPCWSTR lpWideCharStr, std::int32_t cchWideChar,
                                                LPSTR lpMultiByteStr, std::int32_t cbMultiByte, LPCSTR lpDefaultChar,
                                                LPBOOL lpUsedDefaultChar) {
  if (!CodePageServed(CodePage)) return 0;
  return simd::HasVectorKernels() ? NarrowCall<PlainSearch>(lpWideCharStr, cchWideChar, lpMultiByteStr, cbMultiByte,
                                                            lpDefaultChar, lpUsedDefaultChar)
                                  : WideCharToMultiBytePlain(lpWideCharStr, cchWideChar, lpMultiByteStr, cbMultiByte,
                                                             lpDefaultChar, lpUsedDefaultChar);
}

}  // namespace

// The export only chooses, and hands the call on as it came: to the walk
// built with the search in it where the processor has AVX2. Its test of
// the level stays here, inline, as MultiByteToWideChar's does, rather than
// in the dispatch: measured, a short call is fastest when it makes no call
// before its walk (doc/performance.md); the dispatch chooses every kernel.
std::int32_t MIRELO_API WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr,
                                            std::int32_t cchWideChar, LPSTR lpMultiByteStr,
                                            std::int32_t cbMultiByte, LPCSTR lpDefaultChar,
                                            LPBOOL lpUsedDefaultChar) {
  // One pointer for both, so that the arguments go on untouched.
  const auto walk = simd::HasSearchingWalk() ? &simd::WideCharToMultiByteWalk : &WideCharToMultiByteHere;
  return walk(CodePage, dwFlags, lpWideCharStr, cchWideChar, lpMultiByteStr, cbMultiByte, lpDefaultChar,
              lpUsedDefaultChar);
}

}  // namespace mirelo
