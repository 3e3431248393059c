// The level of vector kernels: the processor's, by CPUID and by XCR0 for
// the register state the system saves, found once; or the level a test
// sets.
#include "x86.h"

#if MIRELO_X86
#include <cpuid.h>
#endif

namespace mirelo {
namespace simd {

namespace {

#if MIRELO_X86

int ProcessorLevel() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return kNone;
  if (!(d & bit_SSE2)) return kNone;
  int level = kSse2;
  const bool osxsave = (c & bit_OSXSAVE) != 0, avx = (c & bit_AVX) != 0;
  if (osxsave && avx && __get_cpuid_max(0, nullptr) >= 7) {
    unsigned lo, hi;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    // The system saves the YMM state (bits 1-2), and the mask registers
    // and the ZMM state too (bits 5-7).
    const bool ymm_saved = (lo & 0x6) == 0x6, zmm_saved = (lo & 0xE6) == 0xE6;
    unsigned a7 = 0, b7 = 0, c7 = 0, d7 = 0;
    __cpuid_count(7, 0, a7, b7, c7, d7);
    if (ymm_saved && (b7 & bit_AVX2)) level = kAvx2;
    const unsigned avx512 = bit_AVX512F | bit_AVX512BW | bit_AVX512VL | bit_BMI | bit_BMI2;
    const unsigned vbmi = bit_AVX512VBMI | bit_AVX512VBMI2;
    if (level == kAvx2 && zmm_saved && (b7 & avx512) == avx512 && (c7 & vbmi) == vbmi) level = kAvx512;
  }
  return level;
}

#else  // no vector kernels on this processor family

int ProcessorLevel() { return kNone; }

#endif

}  // namespace

int DetectLevel() {
  const int found = ProcessorLevel();
  const int level = found < kTopLevel ? found : kTopLevel;
  g_level.store(level, std::memory_order_relaxed);
  return level;
}

ScopedLevel::ScopedLevel(int level) {
  g_level.store(kUnknown, std::memory_order_relaxed);
  granted_ = level <= DetectLevel();
  if (granted_) g_level.store(level, std::memory_order_relaxed);
}

ScopedLevel::~ScopedLevel() {
  g_level.store(kUnknown, std::memory_order_relaxed);
  DetectLevel();
}

}  // namespace simd
}  // namespace mirelo
