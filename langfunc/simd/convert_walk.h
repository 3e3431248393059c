// The fast path of WideCharToMultiByte, given how it finds a unit's byte,
// and what it shares with the fast path of MultiByteToWideChar. The export
// walks with the plain search; where the processor has AVX2, a copy of the
// walk built for it (avx2_walk.cpp) holds the search of each unit in
// itself and takes its first units a block at a time.
//
// The fast paths walk as the plain loops do: the loop conditions folded
// into one bound (source count or destination size, whichever applies and
// is smaller), vector kernels taking whole blocks ahead, and a block of
// plain steps wherever a kernel stops. Where the processor has the masked
// kernels, the first block of plain steps (all that a short call needs) is
// followed by one masked kernel for all the rest.
#pragma once

#include <atomic>

#include "mirelo/abi.h"
#include "simd.h"
#include "tables.h"

namespace mirelo {
namespace walk {

// WideLookupText: AnsiToWideMap as a text of 256 units in byte order, built
// by the first accepted WideCharToMultiByte and emptied at process detach.
// Its state moves Empty -> Building -> Built under one atomic; a caller that
// finds it Building waits until the builder has published it, so no caller
// ever searches a half-built text.
enum : int { kEmpty = 0, kBuilding = 1, kBuilt = 2 };
constexpr int kLookupUnits = 256;
extern WCHAR g_lookup_text[kLookupUnits];
extern std::atomic<int> g_lookup_state;

// The first call's way: builds the text, or waits for the caller that does.
const WCHAR* BuildWideLookupText();

inline const WCHAR* AcquireWideLookupText() {
  if (g_lookup_state.load(std::memory_order_acquire) == kBuilt) return g_lookup_text;
  return BuildWideLookupText();
}

constexpr char kDefaultByte = '?';
// Plain steps before and between runs of a vector kernel: a kernel stops
// only a block short of what it cannot take, so one block of plain steps
// follows. The first block is all that a short call needs; a masked
// kernel, where there is one, takes everything after it.
constexpr int kPlainSteps = 16;
constexpr std::int32_t kUnbounded = 0x7FFFFFFF;

inline std::int32_t Bound(std::int32_t source_count, std::int32_t destination_size) {
  std::int32_t bound = source_count > 0 ? source_count : kUnbounded;
  if (destination_size > 0 && destination_size < bound) bound = destination_size;
  return bound;
}

inline char DefaultByte(LPCSTR lpDefaultChar) {
  return (lpDefaultChar == nullptr || *lpDefaultChar == 0) ? kDefaultByte : *lpDefaultChar;
}

// How the export's walk finds bytes: no blocks before its plain steps, and
// each unit by simd::FindInText. A walk's Search gives First, the units it
// takes before the plain steps, and Find, a unit's 1-based position in the
// text or 0.
struct PlainSearch {
  static std::int32_t First(const WCHAR*, char*, std::int32_t, bool, bool, const WCHAR*, char, bool*) { return 0; }
  static int Find(const WCHAR* text, WCHAR w) { return simd::FindInText(text, w); }
};

template <class Search>
__attribute__((always_inline)) inline std::int32_t NarrowSteps(const WCHAR* src, char* dst, std::int32_t bound,
                                                               bool to_zero, bool write, const WCHAR* text,
                                                               char default_byte, bool* used_default) {
  std::int32_t n = Search::First(src, dst, bound, to_zero, write, text, default_byte, used_default);
  for (;;) {
    const std::int32_t steps_end = bound - n < kPlainSteps ? bound : n + kPlainSteps;
    for (; n < steps_end; ++n) {
      const WCHAR w = src[n];
      if (write) {
        const int p = Search::Find(text, w);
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

// The fast path of WideCharToMultiByte after its code page test, built into
// the function that calls it.
template <class Search>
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
    n = NarrowSteps<Search>(src, dst, bound, to_zero, write, text, default_byte, &used_default);
  }
  if (lpUsedDefaultChar != nullptr) *lpUsedDefaultChar = used_default ? kTrue : kFalse;
  return n;
}

}  // namespace walk
}  // namespace mirelo
