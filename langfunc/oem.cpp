// Conversion between the ANSI (1251) and OEM (866) character sets. Each
// direction differs from its twin only in the map it reads.
#include "bytemap.h"
#include "mirelo/exports.h"
#include "tables.h"

namespace mirelo {
namespace {

// No terminator is written: the destination gets exactly the bytes before
// the source's zero byte.
BOOL Convert(const BYTE* map, LPCSTR s, LPSTR d) {
  MapZeroTerminatedFast(map, s, d);
  return kTrue;
}

BOOL ConvertCounted(const BYTE* map, LPCSTR s, LPSTR d, std::int32_t n) {
  MapCountedFast(map, s, d, n);
  return kTrue;
}

}  // namespace

BOOL MIRELO_API CharToOemA(LPCSTR s, LPSTR d) { return Convert(AnsiToOemMap, s, d); }
BOOL MIRELO_API OemToCharA(LPCSTR s, LPSTR d) { return Convert(OemToAnsiMap, s, d); }

BOOL MIRELO_API CharToOemBuffA(LPCSTR s, LPSTR d, std::int32_t n) { return ConvertCounted(AnsiToOemMap, s, d, n); }
BOOL MIRELO_API OemToCharBuffA(LPCSTR s, LPSTR d, std::int32_t n) { return ConvertCounted(OemToAnsiMap, s, d, n); }

}  // namespace mirelo
