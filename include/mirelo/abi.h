// Boundary types and calling convention of the module.
//
// The exports keep the widths of the Windows types they answer for, so the
// same core builds natively (tests, fuzzers, benchmarks) and for the 32-bit
// DLL. Nothing here comes from a platform header.
#pragma once

#include <cstdint>

#if defined(_WIN32) && defined(__i386__)
#define MIRELO_API __attribute__((stdcall))
#else
#define MIRELO_API
#endif

namespace mirelo {

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using LCID = std::uint32_t;
using LCTYPE = std::uint32_t;
using LANGID = std::uint16_t;
using BOOL = std::int32_t;  // true is -1, false is 0
using WCHAR = char16_t;

using LPSTR = char*;
using LPCSTR = const char*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPBOOL = BOOL*;

inline constexpr BOOL kTrue = -1;
inline constexpr BOOL kFalse = 0;

}  // namespace mirelo
