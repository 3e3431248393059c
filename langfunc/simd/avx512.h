// What the masked kernels (AVX-512 BW, VL, VBMI and VBMI2) share: their
// target, and the size of a masked step. Whole blocks go by plain loads
// and stores, which read only within a page that holds a byte the plain
// loop reads; the last, partial block goes by masked ones, which read and
// write only the elements they are asked for. So each takes all the rest
// of a call, and no plain steps follow it.
//
// gcc 12's headers start some of these intrinsics from an undefined vector
// and then warn that it may be used uninitialized; it is not used.
#pragma once

#include "x86.h"

#if MIRELO_X86

namespace mirelo {
namespace simd {
namespace x86 {

// Around the masked kernels' code: the warning above, off.
#if defined(__GNUC__) && !defined(__clang__)
#define MIRELO_MASKED_BEGIN \
  _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wmaybe-uninitialized\"")
#define MIRELO_MASKED_END _Pragma("GCC diagnostic pop")
#else
#define MIRELO_MASKED_BEGIN
#define MIRELO_MASKED_END
#endif

MIRELO_MASKED_BEGIN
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

// The last, partial step of a walk over bytes, 64 a step: the bytes it
// takes at p (at most `rest`; see StepSize), loaded by a mask and zero in
// the other lanes, and where the walk's zero byte stands among them (-1:
// none, or not a walk to a zero). The masks come as two halves of 32,
// which the 32-bit build can move. A masked load reads only its lanes,
// which the sanitizers cannot tell from a whole load.
struct ByteStep {
  __m512i bytes;
  std::int32_t taken;
  std::int32_t zero_at;
};

MIRELO_MASKED inline unsigned FirstHalf(std::int32_t count) { return LowBits(count < 32 ? count : 32); }
MIRELO_MASKED inline unsigned SecondHalf(std::int32_t count) { return LowBits(count > 32 ? count - 32 : 0); }

MIRELO_BLOCK_READS MIRELO_MASKED inline ByteStep LoadByteStep(const BYTE* p, std::int32_t rest, bool to_zero) {
  ByteStep step;
  step.taken = StepSize(p, rest, to_zero, 1, 64);
  const unsigned low = FirstHalf(step.taken), high = SecondHalf(step.taken);
  step.bytes = _mm512_maskz_loadu_epi8(_mm512_kunpackd(high, low), p);
  step.zero_at = -1;
  if (to_zero) {
    const __m256i v0 = _mm512_castsi512_si256(step.bytes), v1 = _mm512_extracti64x4_epi64(step.bytes, 1);
    const unsigned z0 = _cvtmask32_u32(_mm256_testn_epi8_mask(v0, v0)) & low;
    const unsigned z1 = _cvtmask32_u32(_mm256_testn_epi8_mask(v1, v1)) & high;
    if ((z0 | z1) != 0)
      step.zero_at = z0 != 0 ? static_cast<std::int32_t>(_tzcnt_u32(z0)) : 32 + static_cast<std::int32_t>(_tzcnt_u32(z1));
  }
  return step;
}

MIRELO_MASKED_END

}  // namespace x86
}  // namespace simd
}  // namespace mirelo

#endif
