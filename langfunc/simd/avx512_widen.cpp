// MultiByteToWideChar by masked kernel: 64 bytes a step, looked up by vpermi2b.
#include "avx512.h"

#if MIRELO_X86

namespace mirelo {
namespace simd {
namespace x86 {

MIRELO_MASKED_BEGIN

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
    // The units up to the walk's zero and it, or all that the step takes.
    const ByteStep step = LoadByteStep(s + n, bound - n, kToZero);
    const std::int32_t k = step.zero_at >= 0 ? step.zero_at + 1 : step.taken;
    if (kWrite) {
      __m512i first, second;
      Widen64(map, step.bytes, &first, &second);
      _mm512_mask_storeu_epi16(d + n, FirstHalf(k), first);
      _mm512_mask_storeu_epi16(d + n + 32, SecondHalf(k), second);
    }
    n += k;
    if (step.zero_at >= 0 || n == bound) return n;
  }
}

std::int32_t WidenMaskedAvx512(const BYTE* s, WCHAR* d, std::int32_t bound, bool to_zero, bool write) {
  return to_zero ? (write ? WidenMaskedSteps<true, true>(s, d, bound) : WidenMaskedSteps<true, false>(s, d, bound))
                 : (write ? WidenMaskedSteps<false, true>(s, d, bound) : WidenMaskedSteps<false, false>(s, d, bound));
}

MIRELO_MASKED_END

}  // namespace x86
}  // namespace simd
}  // namespace mirelo

#endif
