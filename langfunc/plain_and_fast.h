// Entry points of the core below the exports, for the module's own tests:
// each function's plain reference loop and its fast path, which must give
// the same results and writes. The exports pick one by the processor.
#pragma once

#include "mirelo/abi.h"

namespace mirelo {

// After the code page test.
std::int32_t MultiByteToWideCharPlain(LPCSTR s, std::int32_t cb, LPWSTR d, std::int32_t cch);
std::int32_t MultiByteToWideCharFast(LPCSTR s, std::int32_t cb, LPWSTR d, std::int32_t cch);
std::int32_t WideCharToMultiBytePlain(LPCWSTR s, std::int32_t cch, LPSTR d, std::int32_t cb, LPCSTR def,
                                      LPBOOL used);
std::int32_t WideCharToMultiByteFast(LPCWSTR s, std::int32_t cch, LPSTR d, std::int32_t cb, LPCSTR def,
                                     LPBOOL used);

std::int32_t CompareStringPlain(DWORD flags, LPCSTR s1, std::int32_t n1, LPCSTR s2, std::int32_t n2);
std::int32_t CompareStringFast(DWORD flags, LPCSTR s1, std::int32_t n1, LPCSTR s2, std::int32_t n2);

}  // namespace mirelo
