// The level of vector kernels that the dispatch maps from: the processor's,
// as the compiler's own reading of CPUID gives it, capped at the build's
// top level (MIRELO_MAX_LEVEL), and no test may set one above that.
#include <gtest/gtest.h>

#include <algorithm>

#include "simd.h"

namespace {

using namespace mirelo::simd;

#if defined(__i386__) || defined(__x86_64__)
int ProcessorLevel() {
  if (!__builtin_cpu_supports("sse2")) return kNone;
  if (!__builtin_cpu_supports("avx2")) return kSse2;
  const bool masked = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
                      __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi") &&
                      __builtin_cpu_supports("bmi2");
  return masked ? kAvx512 : kAvx2;
}
#else
int ProcessorLevel() { return kNone; }  // no kernels on this processor family
#endif

TEST(Level, IsTheProcessorsUpToTheTopLevel) {
  const int expected = std::min(ProcessorLevel(), static_cast<int>(kTopLevel));
  EXPECT_EQ(DetectLevel(), expected);
  for (int level = kNone; level <= kAvx512; ++level) {
    const ScopedLevel scoped(level);
    EXPECT_EQ(scoped.granted(), level <= expected) << "level " << level;
  }
  EXPECT_EQ(g_level.load(), expected);
}

}  // namespace
