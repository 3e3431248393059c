// The exports as the shared case tables see them. Two back ends fill this:
// the native one points straight at the core, the Windows one calls into
// mirelo.dll under Wine and checks every call's stack cleanup and
// last-error value on the way.
#pragma once

#include <cstdint>

#include "mirelo/abi.h"

namespace mtest {

using mirelo::BOOL;
using mirelo::DWORD;
using mirelo::LANGID;
using mirelo::LCID;
using mirelo::LCTYPE;
using mirelo::UINT;
using mirelo::WCHAR;

struct Api {
  const char* backend;

  LANGID (*GetUserDefaultLangID)();
  LANGID (*GetSystemDefaultLangID)();
  UINT (*GetANSICharset)();

  std::int32_t (*GetLocaleInfoA)(LCID, LCTYPE, char*, std::int32_t);

  char* (*CharUpperA)(char*);
  char* (*CharLowerA)(char*);
  std::int32_t (*CharUpperBuffA)(char*, std::int32_t);
  std::int32_t (*CharLowerBuffA)(char*, std::int32_t);
  BOOL (*IsCharAlphaA)(std::int32_t);
  BOOL (*IsCharUpperA)(std::int32_t);
  BOOL (*IsCharLowerA)(std::int32_t);

  BOOL (*CharToOemA)(const char*, char*);
  BOOL (*OemToCharA)(const char*, char*);
  BOOL (*CharToOemBuffA)(const char*, char*, std::int32_t);
  BOOL (*OemToCharBuffA)(const char*, char*, std::int32_t);

  std::int32_t (*CompareStringA)(LCID, DWORD, const char*, std::int32_t, const char*, std::int32_t);

  std::int32_t (*MultiByteToWideChar)(UINT, DWORD, const char*, std::int32_t, WCHAR*, std::int32_t);
  std::int32_t (*WideCharToMultiByte)(UINT, DWORD, const WCHAR*, std::int32_t, char*, std::int32_t, const char*,
                                      BOOL*);
};

// The back end this test program was built with.
const Api& api();

}  // namespace mtest
