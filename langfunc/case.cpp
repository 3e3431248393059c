// Case mapping and letter tests over the code page 1251 case maps.
#include <cstdint>

#include "bytemap.h"
#include "mirelo/exports.h"
#include "tables.h"

namespace mirelo {
namespace {

// A value with any bit set above bit 7 is the address of a string; 0-255 is
// a character. The line is 256, not 65536.
LPSTR MapCharacterOrString(const BYTE* map, LPSTR v) {
  const std::uintptr_t bits = reinterpret_cast<std::uintptr_t>(v);
  if ((bits >> 8) == 0) return reinterpret_cast<LPSTR>(static_cast<std::uintptr_t>(map[bits]));
  MapZeroTerminatedFast(map, v, v);
  return v;
}

std::int32_t MapBuffer(const BYTE* map, LPSTR p, std::int32_t n) {
  MapCountedFast(map, p, p, n);
  return n;
}

// A letter that the map leaves unchanged: upper case for UpperCaseMap,
// lower case for LowerCaseMap.
BOOL IsLetterFixedBy(const BYTE* map, std::int32_t v) {
  const BYTE b = static_cast<BYTE>(v);
  return (map[b] == b && IsCharAlphaA(v) != kFalse) ? kTrue : kFalse;
}

}  // namespace

LPSTR MIRELO_API CharUpperA(LPSTR v) { return MapCharacterOrString(UpperCaseMap, v); }
LPSTR MIRELO_API CharLowerA(LPSTR v) { return MapCharacterOrString(LowerCaseMap, v); }

std::int32_t MIRELO_API CharUpperBuffA(LPSTR p, std::int32_t n) { return MapBuffer(UpperCaseMap, p, n); }
std::int32_t MIRELO_API CharLowerBuffA(LPSTR p, std::int32_t n) { return MapBuffer(LowerCaseMap, p, n); }

BOOL MIRELO_API IsCharAlphaA(std::int32_t v) {
  const BYTE b = static_cast<BYTE>(v);
  return ((AlphaSet[b >> 3] >> (b & 7)) & 1) != 0 ? kTrue : kFalse;
}

BOOL MIRELO_API IsCharUpperA(std::int32_t v) { return IsLetterFixedBy(UpperCaseMap, v); }
BOOL MIRELO_API IsCharLowerA(std::int32_t v) { return IsLetterFixedBy(LowerCaseMap, v); }

}  // namespace mirelo
