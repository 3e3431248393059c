// Exports whose families are not built yet: each keeps its exact argument
// list (and so its stack cleanup), answers 0 and writes nothing.
#include "mirelo/exports.h"

namespace mirelo {
extern "C" {

LPSTR MIRELO_API CharUpperA(LPSTR) { return nullptr; }
LPSTR MIRELO_API CharLowerA(LPSTR) { return nullptr; }
std::int32_t MIRELO_API CharUpperBuffA(LPSTR, std::int32_t) { return 0; }
std::int32_t MIRELO_API CharLowerBuffA(LPSTR, std::int32_t) { return 0; }
BOOL MIRELO_API IsCharAlphaA(std::int32_t) { return 0; }
BOOL MIRELO_API IsCharUpperA(std::int32_t) { return 0; }
BOOL MIRELO_API IsCharLowerA(std::int32_t) { return 0; }
BOOL MIRELO_API CharToOemA(LPCSTR, LPSTR) { return 0; }
BOOL MIRELO_API OemToCharA(LPCSTR, LPSTR) { return 0; }
BOOL MIRELO_API CharToOemBuffA(LPCSTR, LPSTR, std::int32_t) { return 0; }
BOOL MIRELO_API OemToCharBuffA(LPCSTR, LPSTR, std::int32_t) { return 0; }
std::int32_t MIRELO_API CompareStringA(LCID, DWORD, LPCSTR, std::int32_t, LPCSTR, std::int32_t) { return 0; }

}  // extern "C"

}  // namespace mirelo
