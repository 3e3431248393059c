// The eighteen exported functions, by family, as the core defines them.
// Each keeps the argument list and widths of the Windows function of the
// same name; the DLL exports them undecorated at the ordinals that
// mirelo/export_list.h gives (module/mirelo.def, checked against it).
#pragma once

#include "mirelo/abi.h"

// The exports have C linkage, so that the export table and the import
// libraries name them plainly; the definitions take it from here. A
// Windows program that links the core statically (mirelo.exe) builds it
// with MIRELO_STATIC_CORE: the functions then keep C++ linkage in namespace
// mirelo and cannot collide with the system's functions of the same names,
// which the C runtime imports.
#ifdef MIRELO_STATIC_CORE
#define MIRELO_EXPORTS_BEGIN
#define MIRELO_EXPORTS_END
#else
#define MIRELO_EXPORTS_BEGIN extern "C" {
#define MIRELO_EXPORTS_END }
#endif

namespace mirelo {
MIRELO_EXPORTS_BEGIN

// identity
LANGID MIRELO_API GetUserDefaultLangID();
LANGID MIRELO_API GetSystemDefaultLangID();
UINT MIRELO_API GetANSICharset();

// locale information
std::int32_t MIRELO_API GetLocaleInfoA(LCID Locale, LCTYPE LCType, LPSTR lpLCData, std::int32_t cchData);

// case and letters
LPSTR MIRELO_API CharUpperA(LPSTR v);
LPSTR MIRELO_API CharLowerA(LPSTR v);
std::int32_t MIRELO_API CharUpperBuffA(LPSTR p, std::int32_t n);
std::int32_t MIRELO_API CharLowerBuffA(LPSTR p, std::int32_t n);
BOOL MIRELO_API IsCharAlphaA(std::int32_t v);
BOOL MIRELO_API IsCharUpperA(std::int32_t v);
BOOL MIRELO_API IsCharLowerA(std::int32_t v);

// OEM conversion
BOOL MIRELO_API CharToOemA(LPCSTR s, LPSTR d);
BOOL MIRELO_API OemToCharA(LPCSTR s, LPSTR d);
BOOL MIRELO_API CharToOemBuffA(LPCSTR s, LPSTR d, std::int32_t n);
BOOL MIRELO_API OemToCharBuffA(LPCSTR s, LPSTR d, std::int32_t n);

// collation
std::int32_t MIRELO_API CompareStringA(LCID Locale, DWORD dwCmpFlags, LPCSTR lpString1, std::int32_t cchCount1,
                                       LPCSTR lpString2, std::int32_t cchCount2);

// code page conversion
std::int32_t MIRELO_API MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr,
                                            std::int32_t cbMultiByte, LPWSTR lpWideCharStr,
                                            std::int32_t cchWideChar);
std::int32_t MIRELO_API WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr,
                                            std::int32_t cchWideChar, LPSTR lpMultiByteStr,
                                            std::int32_t cbMultiByte, LPCSTR lpDefaultChar,
                                            LPBOOL lpUsedDefaultChar);

MIRELO_EXPORTS_END

}  // namespace mirelo
