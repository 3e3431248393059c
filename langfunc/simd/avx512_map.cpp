// The byte maps by masked kernel: 64 bytes a step, looked up by vpermi2b
// in each half of the map and chosen between by the top bit of each byte.
#include "avx512.h"

#if MIRELO_X86

namespace mirelo {
namespace simd {
namespace x86 {

MIRELO_MASKED_BEGIN

namespace {

struct MapHalves {
  __m512i low0, low1, high0, high1;  // entries 0-63, 64-127, 128-191, 192-255
};

MIRELO_MASKED inline __m512i Map64(const MapHalves& map, __m512i v) {
  const __m512i low = _mm512_permutex2var_epi8(map.low0, v, map.low1);
  const __m512i high = _mm512_permutex2var_epi8(map.high0, v, map.high1);
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), low, high);
}

// 64 bytes a step: whole blocks by plain loads and stores, then one masked
// step for what is left before a zero, a page's end or the bound.
template <bool kToZero>
MIRELO_BLOCK_READS MIRELO_MASKED std::int32_t MapMaskedSteps(const BYTE* table, const BYTE* s, BYTE* d,
                                                             std::int32_t bound) {
  constexpr std::int32_t kBlock = 64;
  const MapHalves map{_mm512_loadu_si512(table), _mm512_loadu_si512(table + 64), _mm512_loadu_si512(table + 128),
                      _mm512_loadu_si512(table + 192)};
  std::int32_t n = 0;
  for (;;) {
    while (bound - n >= kBlock && (!kToZero || ToPageEnd(s + n) >= kBlock)) {
      const __m512i v = _mm512_loadu_si512(s + n);
      if (kToZero && _mm512_testn_epi8_mask(v, v) != 0) break;
      _mm512_storeu_si512(d + n, Map64(map, v));
      n += kBlock;
    }
    if (n == bound) return n;
    // The bytes before the walk's zero (which is not written), or all that
    // the step takes.
    const ByteStep step = LoadByteStep(s + n, bound - n, kToZero);
    const std::int32_t k = step.zero_at >= 0 ? step.zero_at : step.taken;
    _mm512_mask_storeu_epi8(d + n, _mm512_kunpackd(SecondHalf(k), FirstHalf(k)), Map64(map, step.bytes));
    n += k;
    if (step.zero_at >= 0 || n == bound) return n;
  }
}

}  // namespace

std::int32_t MapMaskedAvx512(const BYTE* map, const BYTE* s, BYTE* d, std::int32_t bound, bool to_zero) {
  return to_zero ? MapMaskedSteps<true>(map, s, d, bound) : MapMaskedSteps<false>(map, s, d, bound);
}

MIRELO_MASKED_END

}  // namespace x86
}  // namespace simd
}  // namespace mirelo

#endif
