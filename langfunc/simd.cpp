// x86 kernels (SSE2, and AVX2 where it pays), chosen at run time by CPUID.
// Elsewhere Available() is false and the plain loops do all the work.
#include "simd.h"

#include <algorithm>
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

enum Level : int { kUnknown = -1, kNone = 0, kSse2 = 1, kAvx2 = 2, kAvx512 = kMaskedLevel };

int Detect() {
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

// The masked kernels. Whole blocks go by plain loads and stores, which
// read only within a page that holds a byte the plain loop reads; the last,
// partial block goes by masked ones, which read and write only the
// elements they are asked for. So each takes all the rest of a call, and
// no plain steps follow it.
//
// gcc 12's headers start some of these intrinsics from an undefined vector
// and then warn that it may be used uninitialized; it is not used.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#define MIRELO_MASKED \
  __attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi,bmi2")))

// Elements of `size` bytes that a step at p may take: the rest of the
// call, at most `block`, and for a walk to a zero only those that start in
// p's page (the plain loop reads each of them before it can stop).
inline std::int32_t StepSize(const void* p, std::int32_t rest, bool to_zero, std::size_t size, std::int32_t block) {
  std::int32_t take = rest < block ? rest : block;
  if (to_zero) {
    const auto in_page = static_cast<std::int32_t>((ToPageEnd(p) + size - 1) / size);
    if (in_page < take) take = in_page;
  }
  return take;
}

MIRELO_MASKED inline unsigned LowBits(std::int32_t count) { return _bzhi_u32(~0u, static_cast<unsigned>(count)); }

// The upper half of AnsiToWideMap split into its low bytes and its high
// bytes, 128 of each, so that vpermi2b looks up 64 bytes at once in each.
struct MapPlanes {
  __m512i lo0, lo1, hi0, hi1;
};

struct EvenBytes {
  alignas(64) BYTE at[64];
};
constexpr EvenBytes MakeEvenBytes() {
  EvenBytes e{};
  for (int i = 0; i < 64; ++i) e.at[i] = static_cast<BYTE>(2 * i);
  return e;
}
constexpr EvenBytes kEvenBytes = MakeEvenBytes();

MIRELO_MASKED inline MapPlanes SplitMap() {
  const __m512i low_bytes = _mm512_load_si512(kEvenBytes.at);
  const __m512i high_bytes = _mm512_add_epi8(low_bytes, _mm512_set1_epi8(1));
  const __m512i m0 = _mm512_loadu_si512(AnsiToWideMap + 128), m1 = _mm512_loadu_si512(AnsiToWideMap + 160);
  const __m512i m2 = _mm512_loadu_si512(AnsiToWideMap + 192), m3 = _mm512_loadu_si512(AnsiToWideMap + 224);
  return {_mm512_permutex2var_epi8(m0, low_bytes, m1), _mm512_permutex2var_epi8(m2, low_bytes, m3),
          _mm512_permutex2var_epi8(m0, high_bytes, m1), _mm512_permutex2var_epi8(m2, high_bytes, m3)};
}

// The 64 units of 64 bytes: below 0x80 a byte is its own unit; from 0x80
// the map gives it.
MIRELO_MASKED inline void Widen64(const MapPlanes& map, __m512i v, __m512i* first, __m512i* second) {
  // unpacklo/hi pair bytes within 128-bit lanes; this order of the 64-bit
  // halves beforehand makes the pairs come out in byte order.
  const __m512i order = _mm512_set_epi64(7, 3, 6, 2, 5, 1, 4, 0);
  const __mmask64 high = _mm512_movepi8_mask(v);
  const __m512i lo =
      _mm512_permutexvar_epi64(order, _mm512_mask_mov_epi8(v, high, _mm512_permutex2var_epi8(map.lo0, v, map.lo1)));
  const __m512i hi = _mm512_permutexvar_epi64(order, _mm512_maskz_permutex2var_epi8(high, map.hi0, v, map.hi1));
  *first = _mm512_unpacklo_epi8(lo, hi);
  *second = _mm512_unpackhi_epi8(lo, hi);
}

// 64 bytes a step: whole blocks by plain loads and stores, then one masked
// step for what is left before a zero, a page's end or the bound.
template <bool kToZero, bool kWrite>
MIRELO_BLOCK_READS MIRELO_MASKED std::int32_t WidenMaskedSteps(const BYTE* s, WCHAR* d, std::int32_t bound) {
  constexpr std::int32_t kBlock = 64;
  MapPlanes map{};
  if (kWrite) map = SplitMap();
  std::int32_t n = 0;
  for (;;) {
    while (bound - n >= kBlock && (!kToZero || ToPageEnd(s + n) >= kBlock)) {
      const __m512i v = _mm512_loadu_si512(s + n);
      if (kToZero && _mm512_testn_epi8_mask(v, v) != 0) break;
      if (kWrite) {
        __m512i first, second;
        Widen64(map, v, &first, &second);
        _mm512_storeu_si512(d + n, first);
        _mm512_storeu_si512(d + n + 32, second);
      }
      n += kBlock;
    }
    if (n == bound) return n;
    const BYTE* p = s + n;
    std::int32_t k = StepSize(p, bound - n, kToZero, 1, kBlock);
    unsigned low = LowBits(k < 32 ? k : 32), high = LowBits(k > 32 ? k - 32 : 0);
    const __m512i v = _mm512_maskz_loadu_epi8(_mm512_kunpackd(high, low), p);
    // Where the walk meets its zero: the units up to it, or 0.
    std::int32_t to_zero_end = 0;
    if (kToZero) {
      const __m256i v0 = _mm512_castsi512_si256(v), v1 = _mm512_extracti64x4_epi64(v, 1);
      const unsigned z0 = _cvtmask32_u32(_mm256_testn_epi8_mask(v0, v0)) & low;
      const unsigned z1 = _cvtmask32_u32(_mm256_testn_epi8_mask(v1, v1)) & high;
      if ((z0 | z1) != 0) {
        to_zero_end = z0 != 0 ? static_cast<std::int32_t>(_tzcnt_u32(z0)) + 1
                              : 33 + static_cast<std::int32_t>(_tzcnt_u32(z1));
        k = to_zero_end;
        low = LowBits(k < 32 ? k : 32);
        high = LowBits(k > 32 ? k - 32 : 0);
      }
    }
    if (kWrite) {
      __m512i first, second;
      Widen64(map, v, &first, &second);
      _mm512_mask_storeu_epi16(d + n, low, first);
      _mm512_mask_storeu_epi16(d + n + 32, high, second);
    }
    n += k;
    // (Always false only where kToZero is.)
    // cppcheck-suppress knownConditionTrueFalse
    if (to_zero_end != 0 || n == bound) return n;
  }
}

std::int32_t WidenMaskedAvx512(const BYTE* s, WCHAR* d, std::int32_t bound, bool to_zero, bool write) {
  return to_zero ? (write ? WidenMaskedSteps<true, true>(s, d, bound) : WidenMaskedSteps<true, false>(s, d, bound))
                 : (write ? WidenMaskedSteps<false, true>(s, d, bound) : WidenMaskedSteps<false, false>(s, d, bound));
}

// The search for 64 units at once: each unit of the text's upper half,
// from the last to the first, is compared with all of them, so that the
// first position that holds a unit is the one left for it. Gives each
// unit's byte, or the default byte where the text lacks the unit, and
// whether any of the first `count` took the default.
MIRELO_MASKED inline bool FindUpper64(const WCHAR* text, const std::uint16_t* units, std::int32_t count,
                                      char default_byte, BYTE* bytes) {
  __m512i a0 = _mm512_setzero_si512(), a1 = a0;
  // The loop by hand, in four chains: the odd and the even positions for
  // each group of 32 units. Left to itself the compiler runs out of the
  // eight vector registers and splits each masked move into a blend and a
  // copy; the chain that carries a result from one unit of the text to the
  // next is what bounds this loop. The units stay in memory, read where
  // they are listed (an EVEX memory operand needs no alignment).
  __m512i odd0 = a0, odd1 = a0, t;
  __m512i at_even = _mm512_set1_epi16(254), at_odd = _mm512_set1_epi16(255);
  const __m512i two = _mm512_set1_epi16(2);
  const WCHAR* unit = text + 254;
  const WCHAR* const last = text + 128;
  __asm__(
      "1:\n\t"
      "vpbroadcastw 2(%[unit]), %[t]\n\t"
      "vpcmpeqw %[n0], %[t], %%k1\n\t"
      "vpcmpeqw %[n1], %[t], %%k2\n\t"
      "vmovdqu16 %[at_odd], %[odd0]%{%%k1%}\n\t"
      "vmovdqu16 %[at_odd], %[odd1]%{%%k2%}\n\t"
      "vpbroadcastw (%[unit]), %[t]\n\t"
      "vpcmpeqw %[n0], %[t], %%k3\n\t"
      "vpcmpeqw %[n1], %[t], %%k4\n\t"
      "vmovdqu16 %[at_even], %[a0]%{%%k3%}\n\t"
      "vmovdqu16 %[at_even], %[a1]%{%%k4%}\n\t"
      "vpsubw %[two], %[at_odd], %[at_odd]\n\t"
      "vpsubw %[two], %[at_even], %[at_even]\n\t"
      "sub $4, %[unit]\n\t"
      "cmp %[last], %[unit]\n\t"
      "jae 1b\n\t"
      : [a0] "+v"(a0), [a1] "+v"(a1), [odd0] "+v"(odd0), [odd1] "+v"(odd1), [at_even] "+v"(at_even),
        [at_odd] "+v"(at_odd), [unit] "+r"(unit), [t] "=&v"(t)
      : [n0] "m"(*reinterpret_cast<const __m512i*>(units)), [n1] "m"(*reinterpret_cast<const __m512i*>(units + 32)),
        [two] "v"(two), [last] "r"(last)
      : "k1", "k2", "k3", "k4", "cc");
  // The first position is the smaller of the two chains' (0: none).
  const __m512i ones = _mm512_set1_epi16(1);
  a0 = _mm512_add_epi16(_mm512_min_epu16(_mm512_sub_epi16(a0, ones), _mm512_sub_epi16(odd0, ones)), ones);
  a1 = _mm512_add_epi16(_mm512_min_epu16(_mm512_sub_epi16(a1, ones), _mm512_sub_epi16(odd1, ones)), ones);
  const unsigned missing0 = _cvtmask32_u32(_mm512_testn_epi16_mask(a0, a0));
  const unsigned missing1 = _cvtmask32_u32(_mm512_testn_epi16_mask(a1, a1));
  const __m512i def = _mm512_set1_epi16(static_cast<BYTE>(default_byte));
  a0 = _mm512_mask_mov_epi16(a0, missing0, def);
  a1 = _mm512_mask_mov_epi16(a1, missing1, def);
  _mm256_store_si256(reinterpret_cast<__m256i*>(bytes), _mm512_cvtepi16_epi8(a0));
  _mm256_store_si256(reinterpret_cast<__m256i*>(bytes + 32), _mm512_cvtepi16_epi8(a1));
  return ((missing0 & LowBits(count < 32 ? count : 32)) | (missing1 & LowBits(count > 32 ? count - 32 : 0))) != 0;
}

// WideCharToMultiByte in passes: a pass packs every unit to its low byte
// and lists on the stack the units 0x80 and up, with their offsets from a
// base; the listed ones are then searched 64 at a time, and the few left
// at the end one by one. The walk thus does not branch on each block's mix
// of units. The count and the base stay in the walk's registers.
struct NarrowList {
  static constexpr std::int32_t kCapacity = 256;
  static constexpr std::int32_t kSearchAtOnce = 64;
  // Below this many, one search each costs less than one for 64.
  static constexpr std::int32_t kFewest = 24;
  static bool Full(std::int32_t count) { return count > kCapacity - 32; }

  alignas(64) std::uint16_t units[kCapacity + kSearchAtOnce];
  std::uint16_t offsets[kCapacity + kSearchAtOnce];
};

// Lists the units of v (32 units at offset `at_base` from the base) that
// `search` marks; returns the new count.
MIRELO_MASKED inline std::int32_t ListUnits(NarrowList& list, std::int32_t count, __m512i v, __mmask32 search,
                                            std::int32_t at_base) {
  const __m512i lanes = _mm512_set_epi16(31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14,
                                         13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  const __m512i at = _mm512_add_epi16(lanes, _mm512_set1_epi16(static_cast<short>(at_base)));
  _mm512_storeu_si512(list.offsets + count, _mm512_maskz_compress_epi16(search, at));
  _mm512_storeu_si512(list.units + count, _mm512_maskz_compress_epi16(search, v));
  return count + static_cast<std::int32_t>(__builtin_popcount(_cvtmask32_u32(search)));
}

// The byte of one unit of 0x80 or more, searched by itself: its position
// in the text, or the default byte, which sets *used.
MIRELO_MASKED inline char SearchedByte(const WCHAR* text, WCHAR w, char default_byte, bool* used) {
  const int pos = FindUpperAvx2(text, w);
  *used |= pos < 0;
  return pos >= 0 ? static_cast<char>(pos) : default_byte;
}

// Searches the listed units and puts each byte at d[offset]. With `all`
// false it keeps fewer than 64 for later, moved to the list's front;
// returns how many it kept.
MIRELO_MASKED __attribute__((noinline)) std::int32_t SearchListed(NarrowList& list, std::int32_t count, bool all,
                                                                 char* d, const WCHAR* text, char default_byte,
                                                                 bool* used_default) {
  std::int32_t i = 0;
  alignas(64) BYTE found[NarrowList::kSearchAtOnce];
  while (count - i >= NarrowList::kSearchAtOnce || (all && count - i >= NarrowList::kFewest)) {
    const std::int32_t batch = count - i < NarrowList::kSearchAtOnce ? count - i : NarrowList::kSearchAtOnce;
    *used_default |= FindUpper64(text, list.units + i, batch, default_byte, found);
    for (std::int32_t j = 0; j < batch; ++j) d[list.offsets[i + j]] = static_cast<char>(found[j]);
    i += batch;
  }
  if (all) {
    for (; i < count; ++i) d[list.offsets[i]] = SearchedByte(text, list.units[i], default_byte, used_default);
  }
  std::copy(list.offsets + i, list.offsets + count, list.offsets);
  std::copy(list.units + i, list.units + count, list.units);
  return count - i;
}

// 32 units a step: whole blocks by plain loads and stores, then one masked
// step for what is left before a zero, a page's end or the bound.
template <bool kToZero, bool kWrite>
MIRELO_BLOCK_READS MIRELO_MASKED std::int32_t NarrowMaskedSteps(const WCHAR* s, char* d, std::int32_t bound,
                                                                const WCHAR* text, char default_byte,
                                                                bool* used_default) {
  constexpr std::int32_t kBlock = 32;
  const __m512i high_bits = _mm512_set1_epi16(static_cast<short>(0xFF80));
  NarrowList list;
  std::int32_t count = 0, base = 0;
  bool used = false;
  std::int32_t n = 0;
  for (;;) {
    // Offsets from the base must fit in 16 bits.
    const std::int32_t run_end = bound - base > 0xF000 ? base + 0xF000 : bound;
    while (run_end - n >= kBlock && (!kToZero || ToPageEnd(s + n) >= sizeof(WCHAR) * kBlock)) {
      const __m512i v = _mm512_loadu_si512(s + n);
      if (kToZero && _mm512_testn_epi16_mask(v, v) != 0) break;
      if (kWrite) {
        // Every unit's low byte first; the listed ones are put right later.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + n), _mm512_cvtepi16_epi8(v));
        const __mmask32 search = _mm512_test_epi16_mask(v, high_bits);
        if (search != 0) {
          count = ListUnits(list, count, v, search, n - base);
          if (NarrowList::Full(count)) {
            count = SearchListed(list, count, false, d + base, text, default_byte, &used);
            if (count == 0) base = n + kBlock;
          }
        }
      }
      n += kBlock;
    }
    std::int32_t to_zero_end = 0;  // as in WidenMaskedSteps
    if (n != run_end) {
      const WCHAR* p = s + n;
      std::int32_t k = StepSize(p, run_end - n, kToZero, 2, kBlock);
      const __m512i v = _mm512_maskz_loadu_epi16(LowBits(k), p);
      if (kToZero) {
        const unsigned zero = _cvtmask32_u32(_mm512_testn_epi16_mask(v, v)) & LowBits(k);
        if (zero != 0) {
          to_zero_end = static_cast<std::int32_t>(_tzcnt_u32(zero)) + 1;
          k = to_zero_end;
        }
      }
      if (kWrite) {
        _mm512_mask_cvtepi16_storeu_epi8(d + n, LowBits(k), v);
        const unsigned search = _cvtmask32_u32(_mm512_mask_test_epi16_mask(LowBits(k), v, high_bits));
        if (count != 0 || __builtin_popcount(search) >= NarrowList::kFewest) {
          count = ListUnits(list, count, v, search, n - base);
        } else {
          // Few units and nothing listed before them: searched one by one
          // here, as a short call is.
          for (unsigned m = search; m != 0; m &= m - 1) {
            const unsigned i = _tzcnt_u32(m);
            d[n + static_cast<std::int32_t>(i)] = SearchedByte(text, p[i], default_byte, &used);
          }
        }
      }
      n += k;
    }
    const bool done = to_zero_end != 0 || n == bound;
    if (kWrite && (done || n == run_end || NarrowList::Full(count))) {
      count = SearchListed(list, count, done || n == run_end, d + base, text, default_byte, &used);
      if (count == 0) base = n;
    }
    if (done) break;
  }
  if (used) *used_default = true;
  return n;
}

std::int32_t NarrowMaskedAvx512(const WCHAR* s, char* d, std::int32_t bound, bool to_zero, bool write,
                                const WCHAR* text, char default_byte, bool* used_default) {
  if (to_zero)
    return write ? NarrowMaskedSteps<true, true>(s, d, bound, text, default_byte, used_default)
                 : NarrowMaskedSteps<true, false>(s, d, bound, text, default_byte, used_default);
  return write ? NarrowMaskedSteps<false, true>(s, d, bound, text, default_byte, used_default)
               : NarrowMaskedSteps<false, false>(s, d, bound, text, default_byte, used_default);
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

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

std::int32_t WidenMasked(const BYTE* s, WCHAR* d, std::int32_t bound, bool to_zero, bool write) {
  return WidenMaskedAvx512(s, d, bound, to_zero, write);
}

std::int32_t NarrowMasked(const WCHAR* s, char* d, std::int32_t bound, bool to_zero, bool write,
                          const WCHAR* lookup_text, char default_byte, bool* used_default) {
  return NarrowMaskedAvx512(s, d, bound, to_zero, write, lookup_text, default_byte, used_default);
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
std::int32_t WidenMasked(const BYTE*, WCHAR*, std::int32_t, bool, bool) { return 0; }
std::int32_t NarrowMasked(const WCHAR*, char*, std::int32_t, bool, bool, const WCHAR*, char, bool*) { return 0; }

#endif

}  // namespace simd
}  // namespace mirelo
