// The AVX2 kernels: 32 bytes or units a block, the SSE2 ones for the rest
// (the byte maps in avx2_map.cpp).
#include "x86.h"

#if MIRELO_X86

namespace mirelo {
namespace simd {
namespace x86 {

// Converts or compares long runs in wide blocks and returns how many elements were handled.
// Widening and narrowing share one pattern: test the distance to the page end, load, look for a
// zero, and only then store, so a block that holds the terminator is left untouched. Each of the
// three run functions then passes the remainder, with pointers and limit advanced by its own
// count, to a helper for smaller blocks and returns the sum. A result below the limit is therefore
// normal and tells the caller where to go on.
template <bool kStopAtZero, bool kWrite>
MIRELO_BLOCK_READS __attribute__((target("avx2"))) std::int32_t WidenBlocksAvx2(const BYTE* s, WCHAR* d,
                                                                               std::int32_t limit) {
  const __m256i zero = _mm256_setzero_si256();
  std::int32_t done = 0;
  // 64 bytes a step, then a step of 32 where that fits: each byte widened,
  // then those of 0x80 or more looked up one by one.
  while (limit - done >= 64) {
    const BYTE* p = s + done;
    // This has to come before the loads, which could otherwise touch an unmapped page. With 40
    // bytes left in the page the 64-byte step gives up, but the 32-byte loop below can still take
    // one block.
    if (kStopAtZero && ToPageEnd(p) < 64) break;
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    // A zero at byte 40 of the block stops this loop with nothing stored; the 32-byte loop then
    // takes bytes 0-31 and stops in its turn.
    if (kStopAtZero &&
        _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(a, zero), _mm256_cmpeq_epi8(b, zero))) != 0)
      break;
    if (kWrite) {
      WCHAR* q = d + done;
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(q), _mm256_cvtepu8_epi16(_mm256_castsi256_si128(a)));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(q + 16), _mm256_cvtepu8_epi16(_mm256_extracti128_si256(a, 1)));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(q + 32), _mm256_cvtepu8_epi16(_mm256_castsi256_si128(b)));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(q + 48), _mm256_cvtepu8_epi16(_mm256_extracti128_si256(b, 1)));
      // The sign bits pick out bytes of 0x80 or more. Zero extension is already the final result
      // for the others, so a block without such bytes skips both lookup loops.
      if (_mm256_movemask_epi8(_mm256_or_si256(a, b)) != 0) {
        for (unsigned high = static_cast<unsigned>(_mm256_movemask_epi8(a)); high != 0; high &= high - 1) {
          const int i = CountTrailingZeros(high);
          // The source byte is read again after the stores above, so d must not overlap s.
          q[i] = AnsiToWideMap[p[i]];
        }
        for (unsigned high = static_cast<unsigned>(_mm256_movemask_epi8(b)); high != 0; high &= high - 1) {
          const int i = 32 + CountTrailingZeros(high);
          q[i] = AnsiToWideMap[p[i]];
        }
      }
    }
    done += 64;
  }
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

// Turns the two run-time flags into template arguments, so the block loops carry no tests of them.
__attribute__((target("avx2"))) std::int32_t WidenRunAvx2(const BYTE* s, WCHAR* d, std::int32_t limit,
                                                            bool stop_at_zero, bool write) {
  const std::int32_t done = stop_at_zero ? (write ? WidenBlocksAvx2<true, true>(s, d, limit)
                                                  : WidenBlocksAvx2<true, false>(s, d, limit))
                                         : (write ? WidenBlocksAvx2<false, true>(s, d, limit)
                                                  : WidenBlocksAvx2<false, false>(s, d, limit));
  // Without write, d may be null, so no offset is added to it.
  return done + WidenRunSse2(s + done, write ? d + done : nullptr, limit - done, stop_at_zero, write);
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
    // Some unit needs the search: all 32 packed as they are, then each of
    // those of 0x80 or more put in place by its search.
    char* q = d + done;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(q), _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8));
    // Two bits a unit, set for the units below 0x80.
    const unsigned ascii[2] = {
        static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi16(_mm256_and_si256(a, high_bits), zero))),
        static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi16(_mm256_and_si256(b, high_bits), zero)))};
    for (int half = 0; half < 2; ++half)
      PlaceUpper<FindUpperAvx2>(p, q, 16 * half, ~ascii[half] & 0x55555555u, text, default_byte, used_default);
    done += 32;
  }
  return done + NarrowBlocks<FindUpperAvx2>(s + done, write ? d + done : nullptr, limit - done, stop_at_zero, write, text,
                                            default_byte, used_default);
}

// There is no page test here: whole blocks are read even past a zero or a difference, so both
// inputs must be readable for avail bytes.
MIRELO_BLOCK_READS __attribute__((target("avx2"))) std::size_t IdenticalRunAvx2(const BYTE* a, const BYTE* b, std::size_t avail) {
  std::size_t done = 0;
  const __m256i zero = _mm256_setzero_si256();
  while (avail - done >= 64) {
    const __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + done));
    const __m256i y0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + done));
    const __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + done + 32));
    const __m256i y1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + done + 32));
    // Equal bytes compare as 0xFF, and the minimum keeps the byte itself; unequal ones give 0. A
    // zero in ok0 thus marks either a difference or a shared terminator: 0x41 with 0x41 gives
    // 0x41, while 0x42 with 0x43, or 0 with 0, gives 0.
    const __m256i ok0 = _mm256_min_epu8(x0, _mm256_cmpeq_epi8(x0, y0));
    const __m256i ok1 = _mm256_min_epu8(x1, _mm256_cmpeq_epi8(x1, y1));
    const unsigned bad0 = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(ok0, zero)));
    const unsigned bad1 = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(ok1, zero)));
    // The lower half must be tested first, as the run ends at the earliest bad byte. If only bad1
    // is set, with bit 3 lowest, the result is done + 35.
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
  // Fewer than 32 bytes are left here, and done never exceeds avail, so the unsigned subtraction
  // cannot wrap.
  return done + IdenticalRunSse2(a + done, b + done, avail - done);
}


}  // namespace x86
}  // namespace simd
}  // namespace mirelo

#endif
