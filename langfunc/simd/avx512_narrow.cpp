// WideCharToMultiByte by masked kernel: 32 units a step, the units 0x80 and
// up listed and searched 64 at a time.
#include "avx512.h"

#include <algorithm>

#if MIRELO_X86

namespace mirelo {
namespace simd {
namespace x86 {

MIRELO_MASKED_BEGIN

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

MIRELO_MASKED_END

}  // namespace x86
}  // namespace simd
}  // namespace mirelo

#endif
