// What the x86 kernels share: reads up to a page's end, the searches of
// the lookup text's upper half, the block body that the SSE2 and AVX2
// conversions to bytes have in common, and the walk of their byte maps.
// Each level's kernels are in their own files (sse2.cpp, avx2.cpp with
// avx2_walk.cpp and avx2_map.cpp, and the masked ones in avx512_widen.cpp,
// avx512_narrow.cpp and avx512_map.cpp); dispatch.cpp chooses among them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "simd.h"
#include "tables.h"

#if defined(__i386__) || defined(__x86_64__)
#define MIRELO_X86 1
#include <immintrin.h>

namespace mirelo {
namespace simd {
namespace x86 {

constexpr std::uintptr_t kPage = 4096;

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
// compared at once and the compares packed to a byte a unit; the one that
// matches (the units are distinct, so at most one does) keeps its
// position in its byte, the others 0, and the sum of the bytes is the
// position, or 0 where none matches. packs works per 128-bit lane, so the
// positions stand in its order: in the bytes of block k (units 32k to
// 32k + 31), each lane's 8 units of the first 16, then its 8 of the next
// 16.
struct UpperPositions {
  alignas(32) std::uint8_t at[128];
};
constexpr UpperPositions MakeUpperPositions() {
  UpperPositions p{};
  for (int j = 0; j < 128; ++j) {
    const int block = j / 32, lane = (j % 32) / 16, second = (j % 16) / 8;
    p.at[j] = static_cast<std::uint8_t>(128 + 32 * block + 16 * second + 8 * lane + j % 8);
  }
  return p;
}
constexpr UpperPositions kUpperPositions = MakeUpperPositions();

// Block k's bytes: its units' positions where they equal the needle, else 0.
__attribute__((target("avx2"))) inline __m256i UpperHits(const __m256i* t, __m256i needle, std::ptrdiff_t k) {
  const __m256i* pos = reinterpret_cast<const __m256i*>(kUpperPositions.at);
  return _mm256_and_si256(_mm256_packs_epi16(_mm256_cmpeq_epi16(_mm256_loadu_si256(t + 2 * k), needle),
                                             _mm256_cmpeq_epi16(_mm256_loadu_si256(t + 2 * k + 1), needle)),
                          pos[k]);
}

__attribute__((target("avx2"))) inline int FindUpperAvx2(const WCHAR* text, WCHAR w) {
  const __m256i needle = _mm256_set1_epi16(static_cast<short>(w));
  const __m256i* t = reinterpret_cast<const __m256i*>(text + 128);
  const __m256i hit = _mm256_or_si256(_mm256_or_si256(UpperHits(t, needle, 0), UpperHits(t, needle, 1)),
                                       _mm256_or_si256(UpperHits(t, needle, 2), UpperHits(t, needle, 3)));
  // One byte at most is not zero: the sum of all of them is that byte.
  const __m256i sums = _mm256_sad_epu8(hit, _mm256_setzero_si256());
  const __m128i half = _mm_or_si128(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
  const int p = _mm_cvtsi128_si32(_mm_or_si128(half, _mm_unpackhi_epi64(half, half)));
  return p != 0 ? p : -1;
}

// The fix-up after a block is packed to bytes as it stands: each unit of
// 0x80 or more, marked by the lower of its two bits in `upper` (unit
// first + k at bit 2k), put in place at q by kFind's search of the upper
// half, or as the default byte where the text lacks it.
template <int (*kFind)(const WCHAR*, WCHAR)>
__attribute__((target("sse2"), always_inline)) inline void PlaceUpper(const WCHAR* p, char* q, int first,
                                                                       unsigned upper, const WCHAR* text,
                                                                       char default_byte, bool* used_default) {
  for (; upper != 0; upper &= upper - 1) {
    const int i = first + CountTrailingZeros(upper) / 2;
    const int pos = kFind(text, p[i]);
    if (pos >= 0) {
      q[i] = static_cast<char>(pos);
    } else {
      q[i] = default_byte;
      *used_default = true;
    }
  }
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
      if (ascii != 0xFFFF) PlaceUpper<kFind>(p, q, 0, ~ascii & 0x5555u, text, default_byte, used_default);
    }
    done += 8;
  }
  return done;
}

// The walk of a byte map ahead that the SSE2 and AVX2 kernels share:
// blocks(s, d, limit, to_zero) maps whole blocks of kBlock bytes or more
// up to one that would cross the page's end or that holds the zero of a
// walk `to_zero`, and returns how many bytes it mapped. Short of the bound,
// such a walk takes plain steps to the end of the page, where the blocks
// go on, unless the zero comes first.
template <std::int32_t kBlock, class Blocks>
inline Ahead MapByBlocks(const BYTE* map, const BYTE* s, BYTE* d, std::int32_t bound, bool to_zero,
                         const Blocks& blocks) {
  std::int32_t n = 0;
  for (;;) {
    n += blocks(s + n, d + n, bound - n, to_zero);
    if (!to_zero || bound - n < kBlock) return {n, false};
    const std::size_t page = ToPageEnd(s + n);
    const std::int32_t end = static_cast<std::size_t>(bound - n) < page ? bound : n + static_cast<std::int32_t>(page);
    for (; n < end; ++n) {
      const BYTE b = s[n];
      if (b == 0) return {n, true};
      d[n] = map[b];
    }
  }
}

// Each level's kernels, as simd.h describes the calls they serve.
std::int32_t WidenRunSse2(const BYTE* s, WCHAR* d, std::int32_t limit, bool stop_at_zero, bool write);
std::int32_t NarrowRunSse2(const WCHAR* s, char* d, std::int32_t limit, bool stop_at_zero, bool write,
                           const WCHAR* text, char default_byte, bool* used_default);
std::size_t IdenticalRunSse2(const BYTE* a, const BYTE* b, std::size_t avail);
// A byte map ahead, as MapAhead, by MapByBlocks: blocks of 16 bytes, each
// read as four words and looked up byte by byte with no test of its own (a
// walk tests each block for its zero at once).
Ahead MapAheadSse2(const BYTE* map, const BYTE* s, BYTE* d, std::int32_t bound, bool to_zero);

// A byte map ahead, as MapAhead, by MapByBlocks: blocks of 64 and 32
// bytes, each by a plan of the rows that the map changes (avx2_map.cpp);
// a short call, and a walk's first bytes, by the SSE2 kernel.
Ahead MapAheadAvx2(const BYTE* map, const BYTE* s, BYTE* d, std::int32_t bound, bool to_zero);

std::int32_t WidenRunAvx2(const BYTE* s, WCHAR* d, std::int32_t limit, bool stop_at_zero, bool write);
std::int32_t NarrowRunAvx2(const WCHAR* s, char* d, std::int32_t limit, bool stop_at_zero, bool write,
                           const WCHAR* text, char default_byte, bool* used_default);
std::size_t IdenticalRunAvx2(const BYTE* a, const BYTE* b, std::size_t avail);

std::int32_t WidenMaskedAvx512(const BYTE* s, WCHAR* d, std::int32_t bound, bool to_zero, bool write);
std::int32_t NarrowMaskedAvx512(const WCHAR* s, char* d, std::int32_t bound, bool to_zero, bool write,
                                const WCHAR* text, char default_byte, bool* used_default);
std::int32_t MapMaskedAvx512(const BYTE* map, const BYTE* s, BYTE* d, std::int32_t bound, bool to_zero);

}  // namespace x86
}  // namespace simd
}  // namespace mirelo

#endif
