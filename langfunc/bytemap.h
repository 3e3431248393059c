// The two walks that every single-byte function makes, given the map it
// reads: the case twins, the OEM twins and their Buff forms differ only in
// the map and in what they return. Each walk has its plain loop, the
// reference, and its fast form, which runs a vector kernel ahead of it.
#pragma once

#include "mirelo/abi.h"
#include "simd.h"

namespace mirelo {

// Up to the zero byte of s: d[i] = map[s[i]]. The zero byte is not written,
// and s[i] is read before d[i] is written, so d may be s itself.
inline void MapZeroTerminated(const BYTE* map, LPCSTR s, LPSTR d) {
  for (std::int32_t i = 0;; ++i) {
    const BYTE b = static_cast<BYTE>(s[i]);
    if (b == 0) return;
    d[i] = static_cast<char>(map[b]);
  }
}

// n bytes, zero bytes included: d[i] = map[s[i]]. Nothing for n <= 0.
inline void MapCounted(const BYTE* map, LPCSTR s, LPSTR d, std::int32_t n) {
  for (std::int32_t i = 0; i < n; ++i) d[i] = static_cast<char>(map[static_cast<BYTE>(s[i])]);
}

// Plain steps before a kernel: a short call is done before it would ask
// for one, and stays as fast as the plain loop.
constexpr std::int32_t kMapPlainSteps = 16;

// What follows the plain steps, kept out of line so that a short call
// saves no registers for it. MapAhead takes nothing where the processor
// has no vector kernels, and the plain loop does the rest.
__attribute__((noinline)) inline void MapZeroTerminatedRest(const BYTE* map, const BYTE* s, BYTE* d) {
  const simd::Ahead ahead = simd::MapAhead(map, s, d, 0x7FFFFFFF - kMapPlainSteps, true);
  if (!ahead.finished)
    MapZeroTerminated(map, reinterpret_cast<LPCSTR>(s + ahead.done), reinterpret_cast<LPSTR>(d + ahead.done));
}

__attribute__((noinline)) inline void MapCountedRest(const BYTE* map, LPCSTR s, LPSTR d, std::int32_t n) {
  const std::int32_t done =
      simd::MapAhead(map, reinterpret_cast<const BYTE*>(s), reinterpret_cast<BYTE*>(d), n, false).done;
  MapCounted(map, s + done, d + done, n - done);
}

// The fast forms: the same writes as the plain loops above, with a vector
// kernel after the first plain steps where the processor has one.
inline void MapZeroTerminatedFast(const BYTE* map, LPCSTR s, LPSTR d) {
  for (std::int32_t i = 0; i < kMapPlainSteps; ++i) {
    const BYTE b = static_cast<BYTE>(s[i]);
    if (b == 0) return;
    d[i] = static_cast<char>(map[b]);
  }
  MapZeroTerminatedRest(map, reinterpret_cast<const BYTE*>(s) + kMapPlainSteps,
                        reinterpret_cast<BYTE*>(d) + kMapPlainSteps);
}

inline void MapCountedFast(const BYTE* map, LPCSTR s, LPSTR d, std::int32_t n) {
  if (n <= kMapPlainSteps)
    MapCounted(map, s, d, n);
  else
    MapCountedRest(map, s, d, n);
}

}  // namespace mirelo
