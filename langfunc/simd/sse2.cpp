// The SSE2 kernels: 16 bytes or 8 units a block.
#include "x86.h"

#if MIRELO_X86

namespace mirelo {
namespace simd {
namespace x86 {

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

MIRELO_BLOCK_READS __attribute__((target("sse2"))) std::int32_t NarrowRunSse2(const WCHAR* s, char* d, std::int32_t limit,
                                                             bool stop_at_zero, bool write, const WCHAR* text,
                                                             char default_byte, bool* used_default) {
  return NarrowBlocks<FindUpperSse2>(s, d, limit, stop_at_zero, write, text, default_byte, used_default);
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


namespace {

template <bool kToZero>
MIRELO_BLOCK_READS __attribute__((target("sse2"))) std::int32_t MapBlocksSse2(const BYTE* map, const BYTE* s, BYTE* d,
                                                                             std::int32_t limit) {
  std::int32_t done = 0;
  while (limit - done >= 16) {
    const BYTE* p = s + done;
    if (kToZero && (ToPageEnd(p) < 16 ||
                    _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                                     _mm_setzero_si128())) != 0))
      break;
    // Four words of four bytes, each put together from its bytes' entries
    // (a load for 4 bytes rather than one for each), and each read before
    // it is written: d may be s itself.
#pragma GCC unroll 4
    for (int k = 0; k < 16; k += 4) {
      std::uint32_t x;
      __builtin_memcpy(&x, p + k, sizeof x);
      x = static_cast<std::uint32_t>(map[x & 0xFF]) | static_cast<std::uint32_t>(map[(x >> 8) & 0xFF]) << 8 |
          static_cast<std::uint32_t>(map[(x >> 16) & 0xFF]) << 16 | static_cast<std::uint32_t>(map[x >> 24]) << 24;
      __builtin_memcpy(d + done + k, &x, sizeof x);
    }
    done += 16;
  }
  return done;
}

}  // namespace

Ahead MapAheadSse2(const BYTE* map, const BYTE* s, BYTE* d, std::int32_t bound, bool to_zero) {
  return MapByBlocks<16>(map, s, d, bound, to_zero, [map](const BYTE* from, BYTE* to, std::int32_t limit, bool walk) {
    return walk ? MapBlocksSse2<true>(map, from, to, limit) : MapBlocksSse2<false>(map, from, to, limit);
  });
}

}  // namespace x86
}  // namespace simd
}  // namespace mirelo

#endif
