// Vector kernels that run ahead of the plain per-byte loops. Each one does
// only what a number of plain iterations would do, and returns how many it
// did; the plain loop then goes on from there. A kernel is used only when
// the processor has the instructions it needs (CPUID, checked once).
//
// Reads: a kernel reads a block past the last byte the plain loop would
// read only when that block cannot cross into another page (the page holds
// a byte the plain loop reads, so it is mapped). Writes: never past what
// the plain loop writes.
#pragma once

#include <atomic>
#include <cstddef>

#include "mirelo/abi.h"

namespace mirelo {
namespace simd {

// The levels of vector kernels, each with the instructions of the levels
// below it: SSE2; AVX2, where WideCharToMultiByte walks by a copy of its
// walk built for it, with the search of each unit held in the walk; and
// the masked kernels of AVX-512 with byte and word elements and VBMI.
enum Level : int { kUnknown = -1, kNone = 0, kSse2 = 1, kAvx2 = 2, kAvx512 = 3 };

// The top level that may be chosen, whatever the processor has: without
// MIRELO_MAX_LEVEL, the last above. A build that sets it to one of their
// names (-DMIRELO_MAX_LEVEL=kSse2, or CMake's cache variable of that name)
// runs the kernels of the levels up to it alone, as for measuring each.
#ifdef MIRELO_MAX_LEVEL
constexpr Level kTopLevel = MIRELO_MAX_LEVEL;
#else
constexpr Level kTopLevel = kAvx512;
#endif

// The processor's level, found by CPUID on first use and capped at
// kTopLevel (simd/detect.cpp).
int DetectLevel();
inline std::atomic<int> g_level{kUnknown};

// The exports' own tests of the level, inline in them (see convert.cpp);
// simd/dispatch.cpp makes every other choice of a kernel.
//
// True when the vector kernels below may be used on this processor: the
// exports then take their fast paths, which call them.
inline bool HasVectorKernels() {
  int level = g_level.load(std::memory_order_relaxed);
  if (level < 0) level = DetectLevel();
  return level > kNone;
}

// Without finding the level: a call before it is known (the first) takes
// the other walk, which finds it.
inline bool HasSearchingWalk() { return g_level.load(std::memory_order_relaxed) >= kAvx2; }

// WideCharToMultiByte by that walk, code page test and all; its arguments
// are the export's, so that the export hands the call on as it came.
std::int32_t MIRELO_API WideCharToMultiByteWalk(UINT code_page, DWORD flags, LPCWSTR src, std::int32_t cch, LPSTR dst,
                                                std::int32_t cb, LPCSTR default_char, LPBOOL used_default_char);

// For the module's tests: the kernels of `level` and below only, while it
// lives (a level the processor lacks is not chosen). No call may run on
// another thread meanwhile.
class ScopedLevel {
 public:
  explicit ScopedLevel(int level);
  ~ScopedLevel();
  ScopedLevel(const ScopedLevel&) = delete;
  ScopedLevel& operator=(const ScopedLevel&) = delete;
  // Whether the processor has the level asked for.
  bool granted() const { return granted_; }

 private:
  bool granted_;
};

// What a kernel did ahead of the plain steps: `done` elements, and whether
// that finished the call. A masked kernel (a masked load reads only the
// elements it is asked for) takes all the rest of a call; the others stop
// where a whole block would cross into a page the plain loop might not
// read, or before a block that holds the zero that ends a walk.
struct Ahead {
  std::int32_t done;
  bool finished;
};

// MultiByteToWideChar ahead: up to `bound` bytes of s (the smaller of
// source count and destination size that apply; 0x7FFFFFFF for none),
// converted through AnsiToWideMap into d when `write`; a walk `to_zero`
// ends after its zero byte.
Ahead WidenAhead(const BYTE* s, WCHAR* d, std::int32_t bound, bool to_zero, bool write);

// WideCharToMultiByte ahead: up to `bound` units of s. With `write`, each
// unit becomes its byte by the lookup text (a unit below 0x80 is its own
// byte, any other is searched among units 128-255 in order) or the default
// byte, which sets *used_default.
Ahead NarrowAhead(const WCHAR* s, char* d, std::int32_t bound, bool to_zero, bool write, const WCHAR* lookup_text,
                  char default_byte, bool* used_default);

// Position (128-255) of unit w among the upper 128 units of the lookup
// text (its upper half), or -1.
int FindInUpperHalf(const WCHAR* lookup_text, WCHAR w);

// 1-based position of unit w in the lookup text, or 0: the same answer as
// a search from its first unit, found without looking where w cannot be.
// The lower half holds 0-127 at their own positions, so a unit below 0x80
// needs no search, and any other can only stand in the upper half.
inline int FindInText(const WCHAR* lookup_text, WCHAR w) {
  return w < 0x80 ? w + 1 : FindInUpperHalf(lookup_text, w) + 1;
}

// A byte map ahead: up to `bound` bytes of s, each d[i] = map[s[i]]; a walk
// `to_zero` ends before its zero byte, which it does not write. d is s
// itself or does not overlap it. A kernel that meets the zero says it
// finished.
Ahead MapAhead(const BYTE* map, const BYTE* s, BYTE* d, std::int32_t bound, bool to_zero);

// CompareStringA ahead: the length of the leading run where a and b hold
// the same bytes, none of them zero, within avail_a and avail_b bytes
// (SIZE_MAX: up to a zero byte). Block by block; 0 when none fits.
std::size_t IdenticalRun(const BYTE* a, const BYTE* b, std::size_t avail_a, std::size_t avail_b);

}  // namespace simd
}  // namespace mirelo
