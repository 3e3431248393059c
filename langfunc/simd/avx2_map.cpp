// The byte maps at AVX2: 32 bytes a block, by a plan of the map's rows of
// 16 entries made at the start of each call. A case map changes few rows
// and an OEM map mostly its upper half, so most rows cost nothing (the
// map leaves them as they are) or little (runs of rows that the map moves
// by one constant cost a compare and an add), and only the others are
// looked up by pshufb, a compare and a blend each. A walk to a zero takes
// plain steps where it meets a page's end.
#include "x86.h"

#if MIRELO_X86

namespace mirelo {
namespace simd {
namespace x86 {

namespace {

// A run of rows that the map moves by one constant: bytes b with
// (b - first) below the run's length, as the signed compare of
// b + (0x80 - first) with length - 0x80, each get `delta` added.
struct Shift {
  __m256i bias, limit, delta;
};

// A row that is looked up: its 16 entries (for both lanes), and its
// number, which the top four bits of the byte must match.
struct Looked {
  __m256i entries, number;
};

struct MapPlan {
  int shifts = 0, looked = 0;
  Shift shift[8];
  Looked row[16];
};

// Runs of one row moved by a constant are looked up instead: three steps
// against the run's four.
constexpr int kShiftRows = 2;

// Row r of the map (16 entries).
__attribute__((target("sse2"))) inline __m128i Row(const BYTE* map, int r) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(map + static_cast<std::ptrdiff_t>(16) * r));
}

__attribute__((target("avx2"))) void MakePlan(const BYTE* map, MapPlan* plan) {
  const __m128i iota = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  // Each row as identity (0), a move by delta[r], or looked up (-1).
  int kind[16];
  BYTE delta[16];
  for (int r = 0; r < 16; ++r) {
    const __m128i row = Row(map, r);
    const __m128i moved = _mm_sub_epi8(row, _mm_add_epi8(iota, _mm_set1_epi8(static_cast<char>(16 * r))));
    delta[r] = static_cast<BYTE>(_mm_cvtsi128_si32(row) - 16 * r);
    const bool constant = _mm_movemask_epi8(_mm_cmpeq_epi8(moved, _mm_set1_epi8(static_cast<char>(delta[r])))) == 0xFFFF;
    kind[r] = !constant ? -1 : delta[r] == 0 ? 0 : 1;
  }
  for (int r = 0; r < 16;) {
    int end = r + 1;
    if (kind[r] == 1)
      while (end < 16 && kind[end] == 1 && delta[end] == delta[r] && end - r < 8) ++end;
    if (kind[r] == 1 && end - r >= kShiftRows) {
      const int first = 16 * r, length = 16 * (end - r);
      plan->shift[plan->shifts++] = {_mm256_set1_epi8(static_cast<char>(0x80 - first)),
                                     _mm256_set1_epi8(static_cast<char>(length - 0x80)),
                                     _mm256_set1_epi8(static_cast<char>(delta[r]))};
    } else if (kind[r] != 0) {
      end = r + 1;
      plan->row[plan->looked++] = {_mm256_broadcastsi128_si256(Row(map, r)), _mm256_set1_epi8(static_cast<char>(r))};
    }
    r = end;
  }
}

// The bytes of v[0] and v[1] through the map that `plan` describes, two
// blocks a pass over the plan, so that each entry of the plan is read
// once for 64 bytes.
MIRELO_BLOCK_READS __attribute__((target("avx2"), always_inline)) inline void Map64(const MapPlan& plan, __m256i v[2]) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  __m256i out[2] = {v[0], v[1]};
  for (int i = 0; i < plan.shifts; ++i) {
    const Shift& s = plan.shift[i];
    for (int k = 0; k < 2; ++k)
      out[k] = _mm256_add_epi8(out[k], _mm256_and_si256(_mm256_cmpgt_epi8(s.limit, _mm256_add_epi8(v[k], s.bias)), s.delta));
  }
  const __m256i low[2] = {_mm256_and_si256(v[0], nibble), _mm256_and_si256(v[1], nibble)};
  const __m256i high[2] = {_mm256_and_si256(_mm256_srli_epi16(v[0], 4), nibble),
                           _mm256_and_si256(_mm256_srli_epi16(v[1], 4), nibble)};
  for (int i = 0; i < plan.looked; ++i) {
    const Looked& row = plan.row[i];
    for (int k = 0; k < 2; ++k)
      out[k] = _mm256_blendv_epi8(out[k], _mm256_shuffle_epi8(row.entries, low[k]), _mm256_cmpeq_epi8(high[k], row.number));
  }
  v[0] = out[0];
  v[1] = out[1];
}

// Blocks of 64 bytes, then one of 32 where that fits.
template <bool kToZero>
MIRELO_BLOCK_READS __attribute__((target("avx2"))) std::int32_t MapBlocksAvx2(const MapPlan& plan, const BYTE* s,
                                                                             BYTE* d, std::int32_t limit) {
  const __m256i zero = _mm256_setzero_si256();
  std::int32_t done = 0;
  for (std::int32_t block = 64; block >= 32; block -= 32) {
    while (limit - done >= block) {
      const BYTE* p = s + done;
      if (kToZero && ToPageEnd(p) < static_cast<std::size_t>(block)) break;
      __m256i v[2] = {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
                      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + block - 32))};
      if (kToZero &&
          _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(v[0], zero), _mm256_cmpeq_epi8(v[1], zero))) != 0)
        break;
      Map64(plan, v);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + done + block - 32), v[1]);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + done), v[0]);
      done += block;
    }
  }
  return done;
}

}  // namespace

Ahead MapAheadAvx2(const BYTE* map, const BYTE* s, BYTE* d, std::int32_t bound, bool to_zero) {
  constexpr std::int32_t kBlock = 32;
  // Making the plan costs about what the SSE2 kernel takes for 100 bytes
  // (measured natively: 64 bytes in 58 ns with the plan, 26 ns without).
  // So a call with fewer than kPlanned bytes goes by that kernel, and a
  // walk, whose length is not known, takes its first kWalkHead bytes by
  // it before the plan is made.
  constexpr std::int32_t kPlanned = 256, kWalkHead = 64;
  std::int32_t n = 0;
  if (to_zero) {
    const Ahead head = MapAheadSse2(map, s, d, bound < kWalkHead ? bound : kWalkHead, true);
    if (head.finished) return head;
    n = head.done;
  } else if (bound < kPlanned) {
    return MapAheadSse2(map, s, d, bound, false);
  }
  if (bound - n < kBlock) return {n, false};
  MapPlan plan;
  MakePlan(map, &plan);
  const Ahead rest = MapByBlocks<kBlock>(map, s + n, d + n, bound - n, to_zero,
                                         [&plan](const BYTE* from, BYTE* to, std::int32_t limit, bool walk) {
                                           return walk ? MapBlocksAvx2<true>(plan, from, to, limit)
                                                       : MapBlocksAvx2<false>(plan, from, to, limit);
                                         });
  return {n + rest.done, rest.finished};
}

}  // namespace x86
}  // namespace simd
}  // namespace mirelo

#endif
