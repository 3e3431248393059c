// Which kernel runs: the level (found once by detect.cpp, or set by a
// test) mapped to that level's kernels, here and nowhere else but in the
// exports' own inline tests of the level (simd.h), which choose their
// walk before any kernel is asked for. Elsewhere than x86 there are no
// kernels, and the plain loops do all the work.
#include <atomic>

#include "simd.h"
#include "x86.h"

namespace mirelo {
namespace simd {

#if MIRELO_X86

namespace {

int CurrentLevel() {
  const int level = g_level.load(std::memory_order_relaxed);
  return level == kUnknown ? DetectLevel() : level;
}

}  // namespace

Ahead WidenAhead(const BYTE* s, WCHAR* d, std::int32_t bound, bool to_zero, bool write) {
  const int level = CurrentLevel();
  if (level >= kAvx512) return {x86::WidenMaskedAvx512(s, d, bound, to_zero, write), true};
  return {level >= kAvx2 ? x86::WidenRunAvx2(s, d, bound, to_zero, write)
                         : x86::WidenRunSse2(s, d, bound, to_zero, write),
          false};
}

Ahead NarrowAhead(const WCHAR* s, char* d, std::int32_t bound, bool to_zero, bool write, const WCHAR* lookup_text,
                  char default_byte, bool* used_default) {
  const int level = CurrentLevel();
  if (level >= kAvx512)
    return {x86::NarrowMaskedAvx512(s, d, bound, to_zero, write, lookup_text, default_byte, used_default), true};
  return {level >= kAvx2
              ? x86::NarrowRunAvx2(s, d, bound, to_zero, write, lookup_text, default_byte, used_default)
              : x86::NarrowRunSse2(s, d, bound, to_zero, write, lookup_text, default_byte, used_default),
          false};
}

int FindInUpperHalf(const WCHAR* lookup_text, WCHAR w) {
  return CurrentLevel() >= kAvx2 ? x86::FindUpperAvx2(lookup_text, w) : x86::FindUpperSse2(lookup_text, w);
}

Ahead MapAhead(const BYTE* map, const BYTE* s, BYTE* d, std::int32_t bound, bool to_zero) {
  const int level = CurrentLevel();
  if (level >= kAvx512) return {x86::MapMaskedAvx512(map, s, d, bound, to_zero), true};
  if (level >= kAvx2) return x86::MapAheadAvx2(map, s, d, bound, to_zero);
  return level >= kSse2 ? x86::MapAheadSse2(map, s, d, bound, to_zero) : Ahead{0, false};
}

std::size_t IdenticalRun(const BYTE* a, const BYTE* b, std::size_t avail_a, std::size_t avail_b) {
  // A string that ends at its zero byte may be read only within pages that
  // hold bytes the plain walk reads: up to the end of the current page.
  std::size_t avail = avail_a < avail_b ? avail_a : avail_b;
  if (avail_a == SIZE_MAX) avail = avail < x86::ToPageEnd(a) ? avail : x86::ToPageEnd(a);
  if (avail_b == SIZE_MAX) avail = avail < x86::ToPageEnd(b) ? avail : x86::ToPageEnd(b);
  if (avail < 16) return 0;
  return CurrentLevel() >= kAvx2 ? x86::IdenticalRunAvx2(a, b, avail) : x86::IdenticalRunSse2(a, b, avail);
}

#else  // no vector kernels on this processor family

Ahead WidenAhead(const BYTE*, WCHAR*, std::int32_t, bool, bool) { return {0, false}; }
Ahead NarrowAhead(const WCHAR*, char*, std::int32_t, bool, bool, const WCHAR*, char, bool*) { return {0, false}; }
Ahead MapAhead(const BYTE*, const BYTE*, BYTE*, std::int32_t, bool) { return {0, false}; }
std::size_t IdenticalRun(const BYTE*, const BYTE*, std::size_t, std::size_t) { return 0; }

// The plain search, so that FindInText keeps its answer on every build.
int FindInUpperHalf(const WCHAR* lookup_text, WCHAR w) {
  for (int k = 128; k < 256; ++k)
    if (lookup_text[k] == w) return k;
  return -1;
}

#endif

}  // namespace simd
}  // namespace mirelo
