// mirelo-bridge.dll: the names that bind routes through it, each handed to
// mirelo.dll or to the system's function of the same name (route.h), and
// the identity of a Latvian system. It imports kernel32 by name and
// mirelo.dll by ordinal, holds no state, and its entry point does nothing.
#include <cstdint>

#include "mirelo/abi.h"
#include "route.h"

using mirelo::BOOL;
using mirelo::DWORD;
using mirelo::LCID;
using mirelo::LCTYPE;
using mirelo::LPBOOL;
using mirelo::LPCSTR;
using mirelo::LPCWSTR;
using mirelo::LPSTR;
using mirelo::LPWSTR;
using mirelo::UINT;
using std::int32_t;

extern "C" {
// kernel32
__declspec(dllimport) int32_t MIRELO_API MultiByteToWideChar(UINT, DWORD, LPCSTR, int32_t, LPWSTR, int32_t);
__declspec(dllimport) int32_t MIRELO_API WideCharToMultiByte(UINT, DWORD, LPCWSTR, int32_t, LPSTR, int32_t, LPCSTR,
                                                              LPBOOL);
__declspec(dllimport) int32_t MIRELO_API GetLocaleInfoA(LCID, LCTYPE, LPSTR, int32_t);
__declspec(dllimport) int32_t MIRELO_API GetLocaleInfoW(LCID, LCTYPE, LPWSTR, int32_t);
__declspec(dllimport) void MIRELO_API SetLastError(DWORD);

// mirelo.dll, by ordinal, under names of their own (mirelo_ordinals.def)
__declspec(dllimport) int32_t MIRELO_API MireloMultiByteToWideChar(UINT, DWORD, LPCSTR, int32_t, LPWSTR, int32_t);
__declspec(dllimport) int32_t MIRELO_API MireloWideCharToMultiByte(UINT, DWORD, LPCWSTR, int32_t, LPSTR, int32_t,
                                                                    LPCSTR, LPBOOL);
__declspec(dllimport) int32_t MIRELO_API MireloGetLocaleInfoA(LCID, LCTYPE, LPSTR, int32_t);
}

namespace {

struct Imports {
  static int32_t SystemMultiByteToWideChar(UINT cp, DWORD f, LPCSTR s, int32_t n, LPWSTR w, int32_t cch) {
    return ::MultiByteToWideChar(cp, f, s, n, w, cch);
  }
  static int32_t SystemWideCharToMultiByte(UINT cp, DWORD f, LPCWSTR w, int32_t n, LPSTR s, int32_t cb, LPCSTR d,
                                           LPBOOL u) {
    return ::WideCharToMultiByte(cp, f, w, n, s, cb, d, u);
  }
  static int32_t SystemGetLocaleInfoA(LCID l, LCTYPE t, LPSTR d, int32_t n) { return ::GetLocaleInfoA(l, t, d, n); }
  static int32_t SystemGetLocaleInfoW(LCID l, LCTYPE t, LPWSTR d, int32_t n) { return ::GetLocaleInfoW(l, t, d, n); }
  static void SetLastError(DWORD e) { ::SetLastError(e); }
  static int32_t MireloMultiByteToWideChar(UINT cp, DWORD f, LPCSTR s, int32_t n, LPWSTR w, int32_t cch) {
    return ::MireloMultiByteToWideChar(cp, f, s, n, w, cch);
  }
  static int32_t MireloWideCharToMultiByte(UINT cp, DWORD f, LPCWSTR w, int32_t n, LPSTR s, int32_t cb, LPCSTR d,
                                           LPBOOL u) {
    return ::MireloWideCharToMultiByte(cp, f, w, n, s, cb, d, u);
  }
  static int32_t MireloGetLocaleInfoA(LCID l, LCTYPE t, LPSTR d, int32_t n) { return ::MireloGetLocaleInfoA(l, t, d, n); }
};

}  // namespace

// The exports, under the names that bridge.def gives them.
extern "C" {

int32_t MIRELO_API BridgeMultiByteToWideChar(UINT cp, DWORD f, LPCSTR s, int32_t n, LPWSTR w, int32_t cch) {
  return mirelo::bridge::MultiByteToWideChar<Imports>(cp, f, s, n, w, cch);
}

int32_t MIRELO_API BridgeWideCharToMultiByte(UINT cp, DWORD f, LPCWSTR w, int32_t n, LPSTR s, int32_t cb, LPCSTR d,
                                             LPBOOL u) {
  return mirelo::bridge::WideCharToMultiByte<Imports>(cp, f, w, n, s, cb, d, u);
}

int32_t MIRELO_API BridgeGetLocaleInfoA(LCID l, LCTYPE t, LPSTR d, int32_t n) {
  return mirelo::bridge::GetLocaleInfoA<Imports>(l, t, d, n);
}

int32_t MIRELO_API BridgeGetLocaleInfoW(LCID l, LCTYPE t, LPWSTR d, int32_t n) {
  return mirelo::bridge::GetLocaleInfoW<Imports>(l, t, d, n);
}

UINT MIRELO_API BridgeGetACP() { return mirelo::bridge::GetACP(); }
LCID MIRELO_API BridgeGetThreadLocale() { return mirelo::bridge::GetThreadLocale(); }
LCID MIRELO_API BridgeGetUserDefaultLCID() { return mirelo::bridge::GetThreadLocale(); }
LCID MIRELO_API BridgeGetSystemDefaultLCID() { return mirelo::bridge::GetThreadLocale(); }

int MIRELO_API DllMainCRTStartup(void* /*module*/, unsigned /*reason*/, void* /*reserved*/) { return 1; }

}  // extern "C"
