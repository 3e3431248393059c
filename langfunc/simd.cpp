// x86 kernels (SSE2, and AVX2 where it pays), chosen at run time by CPUID.
// Elsewhere Available() is false and the plain loops do all the work.
#include "simd.h"

#include <atomic>
#include <cstdint>

#include "tables.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#define MIRELO_X86 1
#endif

namespace mirelo {
namespace simd {

#if MIRELO_X86

namespace {

constexpr std::uintptr_t kPage = 4096;

enum Level : int { kUnknown = -1, kNone = 0, kSse2 = 1, kAvx2 = 2 };

int Detect() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return kNone;
  if (!(d & bit_SSE2)) return kNone;
  int level = kSse2;
  const bool osxsave = (c & bit_OSXSAVE) != 0, avx = (c & bit_AVX) != 0;
  if (osxsave && avx && __get_cpuid_max(0, nullptr) >= 7) {
    unsigned lo, hi;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    const bool ymm_saved = (lo & 0x6) == 0x6;
    unsigned a7 = 0, b7 = 0, c7 = 0, d7 = 0;
    __cpuid_count(7, 0, a7, b7, c7, d7);
    if (ymm_saved && (b7 & bit_AVX2)) level = kAvx2;
  }
  return level;
}

int Level() {
  const int level = g_level.load(std::memory_order_relaxed);
  return level == kUnknown ? DetectLevel() : level;
}

// Bytes from p to the end of its page.
inline std::size_t ToPageEnd(const void* p) {
  return static_cast<std::size_t>(kPage - (reinterpret_cast<std::uintptr_t>(p) & (kPage - 1)));
}

inline int CountTrailingZeros(unsigned m) { return __builtin_ctz(m); }

// The kernels may load a whole block past the last byte the plain loop
// reads, within that byte's page (see simd.h). The sanitizers would take
// such a load for an overflow, so the kernels are not instrumented; the
// guarded-page tests place inputs right before an inaccessible page instead.
#if defined(__clang__) || defined(__GNUC__)
#define MIRELO_BLOCK_READS __attribute__((no_sanitize("address", "thread")))
#else
#define MIRELO_BLOCK_READS
#endif

MIRELO_BLOCK_READS __attribute__((target("sse2"))) std::int32_t WidenRunSse2(const BYTE* s, WCHAR* d, std::int32_t limit,
                                                            bool stop_at_zero, bool write) {
  const __m128i zero = _mm_setzero_si128();
  std::int32_t done = 0;
  while (limit - done >= 16) {
    const BYTE* p = s + done;
    if (stop_at_zero && ToPageEnd(p) < 16) break;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if (stop_at_zero && _mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)) != 0) break;
    if (write) {
      WCHAR* q = d + done;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(q), _mm_unpacklo_epi8(v, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(q + 8), _mm_unpackhi_epi8(v, zero));
      // Bytes above 0x7F: their units come from the table.
      for (unsigned high = static_cast<unsigned>(_mm_movemask_epi8(v)); high != 0; high &= high - 1) {
        const int i = CountTrailingZeros(high);
        q[i] = AnsiToWideMap[p[i]];
      }
    }
    done += 16;
  }
  return done;
}

template <bool kStopAtZero, bool kWrite>
MIRELO_BLOCK_READS __attribute__((target("avx2"))) std::int32_t WidenBlocksAvx2(const BYTE* s, WCHAR* d,
                                                                               std::int32_t limit) {
  const __m256i zero = _mm256_setzero_si256();
  std::int32_t done = 0;
  while (limit - done >= 32) {
    const BYTE* p = s + done;
    if (kStopAtZero && ToPageEnd(p) < 32) break;
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    if (kStopAtZero && _mm256_movemask_epi8(_mm256_cmpeq_epi8(v, zero)) != 0) break;
    if (kWrite) {
      WCHAR* q = d + done;
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(q), _mm256_cvtepu8_epi16(_mm256_castsi256_si128(v)));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(q + 16), _mm256_cvtepu8_epi16(_mm256_extracti128_si256(v, 1)));
      for (unsigned high = static_cast<unsigned>(_mm256_movemask_epi8(v)); high != 0; high &= high - 1) {
        const int i = CountTrailingZeros(high);
        q[i] = AnsiToWideMap[p[i]];
      }
    }
    done += 32;
  }
  return done;
}

__attribute__((target("avx2"))) std::int32_t WidenRunAvx2(const BYTE* s, WCHAR* d, std::int32_t limit,
                                                            bool stop_at_zero, bool write) {
  const std::int32_t done = stop_at_zero ? (write ? WidenBlocksAvx2<true, true>(s, d, limit)
                                                  : WidenBlocksAvx2<true, false>(s, d, limit))
                                         : (write ? WidenBlocksAvx2<false, true>(s, d, limit)
                                                  : WidenBlocksAvx2<false, false>(s, d, limit));
  return done + WidenRunSse2(s + done, write ? d + done : nullptr, limit - done, stop_at_zero, write);
}

// Position (128-255) of the first unit of the text's upper half equal to w,
// or -1. The lower half holds 0-127 at their own positions, so a unit of
// 0x80 or more can only stand in the upper half.
__attribute__((target("sse2"))) inline int FindUpperSse2(const WCHAR* text, WCHAR w) {
  const __m128i needle = _mm_set1_epi16(static_cast<short>(w));
  for (int k = 128; k < 256; k += 8) {
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + k));
    const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(t, needle)));
    if (m != 0) return k + CountTrailingZeros(m) / 2;
  }
  return -1;
}

// The same search without branches: every unit of the upper half is
// compared at once, and the one that matches (the units are distinct, so
// at most one does) gives its position; 0 when none does.
struct UpperPositions {
  alignas(32) std::uint16_t at[128];
};
constexpr UpperPositions MakeUpperPositions() {
  UpperPositions p{};
  for (int i = 0; i < 128; ++i) p.at[i] = static_cast<std::uint16_t>(128 + i);
  return p;
}
constexpr UpperPositions kUpperPositions = MakeUpperPositions();

__attribute__((target("avx2"))) inline int FindUpperAvx2(const WCHAR* text, WCHAR w) {
  const __m256i needle = _mm256_set1_epi16(static_cast<short>(w));
  const __m256i* t = reinterpret_cast<const __m256i*>(text + 128);
  const __m256i* pos = reinterpret_cast<const __m256i*>(kUpperPositions.at);
  // Two independent chains of four, so that the compares overlap.
  __m256i a = _mm256_and_si256(_mm256_cmpeq_epi16(_mm256_loadu_si256(t + 0), needle), pos[0]);
  __m256i b = _mm256_and_si256(_mm256_cmpeq_epi16(_mm256_loadu_si256(t + 1), needle), pos[1]);
  a = _mm256_or_si256(a, _mm256_and_si256(_mm256_cmpeq_epi16(_mm256_loadu_si256(t + 2), needle), pos[2]));
  b = _mm256_or_si256(b, _mm256_and_si256(_mm256_cmpeq_epi16(_mm256_loadu_si256(t + 3), needle), pos[3]));
  a = _mm256_or_si256(a, _mm256_and_si256(_mm256_cmpeq_epi16(_mm256_loadu_si256(t + 4), needle), pos[4]));
  b = _mm256_or_si256(b, _mm256_and_si256(_mm256_cmpeq_epi16(_mm256_loadu_si256(t + 5), needle), pos[5]));
  a = _mm256_or_si256(a, _mm256_and_si256(_mm256_cmpeq_epi16(_mm256_loadu_si256(t + 6), needle), pos[6]));
  b = _mm256_or_si256(b, _mm256_and_si256(_mm256_cmpeq_epi16(_mm256_loadu_si256(t + 7), needle), pos[7]));
  const __m256i hit = _mm256_or_si256(a, b);
  const __m128i h = _mm_or_si128(_mm256_castsi256_si128(hit), _mm256_extracti128_si256(hit, 1));
  // The largest lane is the position: the smallest of the complements.
  const __m128i least = _mm_minpos_epu16(_mm_xor_si128(h, _mm_set1_epi16(-1)));
  const int p = 0xFFFF - (_mm_cvtsi128_si32(least) & 0xFFFF);
  return p != 0 ? p : -1;
}

// One block body for both instruction sets; kFind searches the upper half.
template <int (*kFind)(const WCHAR*, WCHAR)>
MIRELO_BLOCK_READS __attribute__((target("sse2"), always_inline)) inline std::int32_t NarrowBlocks(
    const WCHAR* s, char* d, std::int32_t limit, bool stop_at_zero, bool write, const WCHAR* text,
    char default_byte, bool* used_default) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i high_bits = _mm_set1_epi16(static_cast<short>(0xFF80));
  std::int32_t done = 0;
  while (limit - done >= 8) {
    const WCHAR* p = s + done;
    if (stop_at_zero && ToPageEnd(p) < 16) break;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if (stop_at_zero && _mm_movemask_epi8(_mm_cmpeq_epi16(v, zero)) != 0) break;
    if (write) {
      char* q = d + done;
      // 0xFFFF in the lanes whose unit is below 0x80.
      const unsigned ascii = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, high_bits), zero)));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(q), _mm_packus_epi16(v, v));
      if (ascii != 0xFFFF) {
        for (unsigned other = ~ascii & 0x5555u; other != 0; other &= other - 1) {
          const int i = CountTrailingZeros(other) / 2;
          const int pos = kFind(text, p[i]);
          if (pos >= 0) {
            q[i] = static_cast<char>(pos);
          } else {
            q[i] = default_byte;
            *used_default = true;
          }
        }
      }
    }
    done += 8;
  }
  return done;
}

MIRELO_BLOCK_READS __attribute__((target("sse2"))) std::int32_t NarrowRunSse2(const WCHAR* s, char* d, std::int32_t limit,
                                                             bool stop_at_zero, bool write, const WCHAR* text,
                                                             char default_byte, bool* used_default) {
  return NarrowBlocks<FindUpperSse2>(s, d, limit, stop_at_zero, write, text, default_byte, used_default);
}

MIRELO_BLOCK_READS __attribute__((target("avx2"))) std::int32_t NarrowRunAvx2(const WCHAR* s, char* d, std::int32_t limit,
                                                                            bool stop_at_zero, bool write,
                                                                            const WCHAR* text, char default_byte,
                                                                            bool* used_default) {
  const __m256i high_bits = _mm256_set1_epi16(static_cast<short>(0xFF80));
  const __m256i zero = _mm256_setzero_si256();
  std::int32_t done = 0;
  while (write && limit - done >= 32) {
    // Runs of 32 units all below 0x80 (and not zero): packed straight to bytes.
    const WCHAR* p = s + done;
    if (stop_at_zero && ToPageEnd(p) < 64) break;
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 16));
    if (stop_at_zero &&
        _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi16(a, zero), _mm256_cmpeq_epi16(b, zero))) != 0)
      break;
    if (_mm256_testz_si256(_mm256_or_si256(a, b), high_bits)) {
      // packus works per 128-bit lane; the permute puts the bytes in order.
      const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + done), packed);
      done += 32;
      continue;
    }
    // Some unit needs the search: these 32 units go block by block.
    const std::int32_t k = NarrowBlocks<FindUpperAvx2>(p, d + done, 32, stop_at_zero, true, text, default_byte,
                                                       used_default);
    done += k;
    if (k < 32) return done;
  }
  return done + NarrowBlocks<FindUpperAvx2>(s + done, write ? d + done : nullptr, limit - done, stop_at_zero, write, text,
                                            default_byte, used_default);
}

MIRELO_BLOCK_READS __attribute__((target("sse2"))) std::size_t IdenticalRunSse2(const BYTE* a, const BYTE* b, std::size_t avail) {
  std::size_t done = 0;
  const __m128i zero = _mm_setzero_si128();
  while (avail - done >= 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + done));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + done));
    // Zero where the bytes differ or are zero.
    const __m128i ok = _mm_min_epu8(x, _mm_cmpeq_epi8(x, y));
    const unsigned bad = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(ok, zero)));
    if (bad != 0) return done + static_cast<std::size_t>(CountTrailingZeros(bad));
    done += 16;
  }
  return done;
}

MIRELO_BLOCK_READS __attribute__((target("avx2"))) std::size_t IdenticalRunAvx2(const BYTE* a, const BYTE* b, std::size_t avail) {
  std::size_t done = 0;
  const __m256i zero = _mm256_setzero_si256();
  while (avail - done >= 64) {
    const __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + done));
    const __m256i y0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + done));
    const __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + done + 32));
    const __m256i y1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + done + 32));
    const __m256i ok0 = _mm256_min_epu8(x0, _mm256_cmpeq_epi8(x0, y0));
    const __m256i ok1 = _mm256_min_epu8(x1, _mm256_cmpeq_epi8(x1, y1));
    const unsigned bad0 = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(ok0, zero)));
    const unsigned bad1 = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(ok1, zero)));
    if (bad0 != 0) return done + static_cast<std::size_t>(CountTrailingZeros(bad0));
    if (bad1 != 0) return done + 32 + static_cast<std::size_t>(CountTrailingZeros(bad1));
    done += 64;
  }
  while (avail - done >= 32) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + done));
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + done));
    const __m256i ok = _mm256_min_epu8(x, _mm256_cmpeq_epi8(x, y));
    const unsigned bad = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(ok, zero)));
    if (bad != 0) return done + static_cast<std::size_t>(CountTrailingZeros(bad));
    done += 32;
  }
  return done + IdenticalRunSse2(a + done, b + done, avail - done);
}

}  // namespace

int DetectLevel() {
  const int level = Detect();
  g_level.store(level, std::memory_order_relaxed);
  return level;
}

std::int32_t WidenRun(const BYTE* s, WCHAR* d, std::int32_t limit, bool stop_at_zero, bool write) {
  return Level() >= kAvx2 ? WidenRunAvx2(s, d, limit, stop_at_zero, write) : WidenRunSse2(s, d, limit, stop_at_zero, write);
}

std::int32_t NarrowRun(const WCHAR* s, char* d, std::int32_t limit, bool stop_at_zero, bool write,
                       const WCHAR* lookup_text, char default_byte, bool* used_default) {
  return Level() >= kAvx2
             ? NarrowRunAvx2(s, d, limit, stop_at_zero, write, lookup_text, default_byte, used_default)
             : NarrowRunSse2(s, d, limit, stop_at_zero, write, lookup_text, default_byte, used_default);
}

int FindUpper(const WCHAR* lookup_text, WCHAR w) {
  return Level() >= kAvx2 ? FindUpperAvx2(lookup_text, w) : FindUpperSse2(lookup_text, w);
}

std::size_t IdenticalRun(const BYTE* a, const BYTE* b, std::size_t avail_a, std::size_t avail_b) {
  // A string that ends at its zero byte may be read only within pages that
  // hold bytes the plain walk reads: up to the end of the current page.
  std::size_t avail = avail_a < avail_b ? avail_a : avail_b;
  if (avail_a == SIZE_MAX) avail = avail < ToPageEnd(a) ? avail : ToPageEnd(a);
  if (avail_b == SIZE_MAX) avail = avail < ToPageEnd(b) ? avail : ToPageEnd(b);
  if (avail < 16) return 0;
  return Level() >= kAvx2 ? IdenticalRunAvx2(a, b, avail) : IdenticalRunSse2(a, b, avail);
}

#else  // no vector kernels on this processor family

int DetectLevel() {
  g_level.store(0, std::memory_order_relaxed);
  return 0;
}
std::int32_t WidenRun(const BYTE*, WCHAR*, std::int32_t, bool, bool) { return 0; }
std::int32_t NarrowRun(const WCHAR*, char*, std::int32_t, bool, bool, const WCHAR*, char, bool*) { return 0; }
std::size_t IdenticalRun(const BYTE*, const BYTE*, std::size_t, std::size_t) { return 0; }
int FindUpper(const WCHAR*, WCHAR) { return -1; }

#endif

}  // namespace simd
}  // namespace mirelo
