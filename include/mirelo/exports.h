// The eighteen exported functions, by family, as the core defines them.
// Each keeps the argument list and widths of the Windows function of the
// same name; the DLL exports them undecorated at the ordinals in
// module/mirelo.def.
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

// Release hook of the conversion family: empties the lookup text that
// WideCharToMultiByte builds on first use. Called by the DLL frame at
// process detach; no call may run at the same time.
void ReleaseWideLookupText();

// Whether the lookup text is built now (for the module's own tests).
bool WideLookupTextIsBuilt();

// For sorting many strings passed alike (all with -1, or all with their
// counts): the weights of the bytes that CompareStringA compares in a
// string, from the `from`th on, into key[0..n) (0 past the string's end or
// zero byte; a 0 means the string ends there). Where two strings' keys
// from 0 differ, CompareStringA with the same flags orders them as their
// keys do byte by byte; where they are equal up to their end it has to be
// asked. Under word sort a string with a count of 0 or more may end the
// walk while its hyphens are passed over, so there every key is zeros.
void SortKeyPart(DWORD dwCmpFlags, LPCSTR s, std::int32_t count, std::size_t from, BYTE* key, std::size_t n);

}  // namespace mirelo
