// The two walks that every single-byte function makes, given the map it
// reads: the case twins, the OEM twins and their Buff forms differ only in
// the map and in what they return.
#pragma once

#include "mirelo/abi.h"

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

}  // namespace mirelo
