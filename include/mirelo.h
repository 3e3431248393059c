/* mirelo.h: the eighteen functions of mirelo.dll, for 32-bit Windows hosts
   in C or C++.

   Seventeen carry the names and argument lists of the system's functions
   and answer, from built-in tables, for Latvian (locale 0x0426, ANSI code
   page 1257). Link the host with the import library (libmirelo.dll.a for
   GNU ld, mirelo.lib for MSVC-style linkers) before the system's libraries,
   so that these names bind to mirelo.dll.

   The declarations use the plain types that the system's headers use for
   DWORD, UINT, LCID and the rest, so this header may come before or after
   <windows.h>. Conventions: every function is stdcall; a true BOOL is -1,
   never 1; no function touches the thread's last-error value. */
#ifndef MIRELO_H
#define MIRELO_H

#include <stddef.h> /* wchar_t in C */

#ifdef __cplusplus
extern "C" {
#endif

#if defined(MIRELO_STATIC_DECLS)
#define MIRELO_IMPORT
#else
#define MIRELO_IMPORT __declspec(dllimport)
#endif
#define MIRELO_CALL __stdcall

/* 0x0426, whatever the system's settings. */
MIRELO_IMPORT unsigned short MIRELO_CALL GetUserDefaultLangID(void);
/* The same as GetUserDefaultLangID. */
MIRELO_IMPORT unsigned short MIRELO_CALL GetSystemDefaultLangID(void);
/* 186, BALTIC_CHARSET: the font character set of code page 1257. */
MIRELO_IMPORT unsigned int MIRELO_CALL GetANSICharset(void);

/* Locale value `item` (0x0001-0x005A, 0x1001-0x1014; bit 31 ignored) for a
   locale whose low ten bits are 0x26, as code page 1257 bytes. cchData <= 0
   asks for the size with its zero byte; a short buffer gets what fits, with
   no terminator, and the count written. 0 for another locale or item. */
MIRELO_IMPORT int MIRELO_CALL GetLocaleInfoA(unsigned long Locale, unsigned long LCType, char* lpLCData,
                                             int cchData);

/* A character 0-255 (returned converted) or the address of a zero-terminated
   string (converted in place, address returned). Code page 1251 case maps. */
MIRELO_IMPORT char* MIRELO_CALL CharUpperA(char* lpsz);
MIRELO_IMPORT char* MIRELO_CALL CharLowerA(char* lpsz);
/* Converts cchLength bytes in place (zero bytes too); returns cchLength.
   The count is read as signed: 0 or less does nothing. */
MIRELO_IMPORT unsigned long MIRELO_CALL CharUpperBuffA(char* lpsz, unsigned long cchLength);
MIRELO_IMPORT unsigned long MIRELO_CALL CharLowerBuffA(char* lpsz, unsigned long cchLength);
/* -1 or 0 for the low 8 bits of ch: letter, upper-case, lower-case letter. */
MIRELO_IMPORT int MIRELO_CALL IsCharAlphaA(char ch);
MIRELO_IMPORT int MIRELO_CALL IsCharUpperA(char ch);
MIRELO_IMPORT int MIRELO_CALL IsCharLowerA(char ch);

/* ANSI (1251) to OEM (866) and back, byte by byte up to the zero byte,
   which is not written. Always -1. Destination may equal source. */
MIRELO_IMPORT int MIRELO_CALL CharToOemA(const char* lpszSrc, char* lpszDst);
MIRELO_IMPORT int MIRELO_CALL OemToCharA(const char* lpszSrc, char* lpszDst);
/* The same for exactly cchDstLength bytes (signed; 0 or less: nothing). */
MIRELO_IMPORT int MIRELO_CALL CharToOemBuffA(const char* lpszSrc, char* lpszDst, unsigned long cchDstLength);
MIRELO_IMPORT int MIRELO_CALL OemToCharBuffA(const char* lpszSrc, char* lpszDst, unsigned long cchDstLength);

/* 1, 2 or 3: string 1 sorts before, equal to, after string 2. Counts of -1
   (any negative) mean "to the zero byte". Reads only NORM_IGNORECASE (1)
   and SORT_STRINGSORT (0x1000); the locale is not read. A null string is
   taken as empty. */
MIRELO_IMPORT int MIRELO_CALL CompareStringA(unsigned long Locale, unsigned long dwCmpFlags, const char* lpString1,
                                             int cchCount1, const char* lpString2, int cchCount2);

/* Code page 1257 (CodePage 0 or 1257; others give 0) to UTF-16 and back.
   -1 counts convert and count the terminator; a size of 0 only counts; a
   short destination gets what fits and its count. WideCharToMultiByte
   writes the default byte ("?" or *lpDefaultChar) for units the code page
   lacks and stores -1 or 0 through lpUsedDefaultChar. Flags are not read. */
MIRELO_IMPORT int MIRELO_CALL MultiByteToWideChar(unsigned int CodePage, unsigned long dwFlags,
                                                  const char* lpMultiByteStr, int cbMultiByte,
                                                  wchar_t* lpWideCharStr, int cchWideChar);
MIRELO_IMPORT int MIRELO_CALL WideCharToMultiByte(unsigned int CodePage, unsigned long dwFlags,
                                                  const wchar_t* lpWideCharStr, int cchWideChar,
                                                  char* lpMultiByteStr, int cbMultiByte, const char* lpDefaultChar,
                                                  int* lpUsedDefaultChar);

#undef MIRELO_IMPORT
#undef MIRELO_CALL

#ifdef __cplusplus
}
#endif

#endif /* MIRELO_H */
