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

// The functions that the system and mirelo.dll both answer: the result,
// the name, the parameters and the arguments.
#define BRIDGE_SHARED(X)                                                                                  \
  X(int32_t, MultiByteToWideChar, (UINT cp, DWORD f, LPCSTR s, int32_t n, LPWSTR w, int32_t cch),        \
    (cp, f, s, n, w, cch))                                                                                \
  X(int32_t, WideCharToMultiByte, (UINT cp, DWORD f, LPCWSTR w, int32_t n, LPSTR s, int32_t cb, LPCSTR d, \
                                   LPBOOL u),                                                             \
    (cp, f, w, n, s, cb, d, u))                                                                           \
  X(int32_t, GetLocaleInfoA, (LCID l, LCTYPE t, LPSTR d, int32_t n), (l, t, d, n))

// Each from kernel32 by name and from mirelo.dll by ordinal, under a name
// of its own there (mirelo_ordinals.def).
#define BRIDGE_IMPORT_BOTH(result, name, parameters, arguments)     \
  __declspec(dllimport) result MIRELO_API name parameters;          \
  __declspec(dllimport) result MIRELO_API Mirelo##name parameters;

extern "C" {
BRIDGE_SHARED(BRIDGE_IMPORT_BOTH)
// kernel32 alone
__declspec(dllimport) int32_t MIRELO_API GetLocaleInfoW(LCID, LCTYPE, LPWSTR, int32_t);
__declspec(dllimport) void MIRELO_API SetLastError(DWORD);
}

namespace {

#define BRIDGE_CALL_BOTH(result, name, parameters, arguments)                \
  static result System##name parameters { return ::name arguments; }        \
  static result Mirelo##name parameters { return ::Mirelo##name arguments; }

struct Imports {
  BRIDGE_SHARED(BRIDGE_CALL_BOTH)
  static int32_t SystemGetLocaleInfoW(LCID l, LCTYPE t, LPWSTR d, int32_t n) { return ::GetLocaleInfoW(l, t, d, n); }
  static void SetLastError(DWORD e) { ::SetLastError(e); }
};

}  // namespace

// The exports, under the names that bridge.def gives them.
extern "C" {

#define BRIDGE_EXPORT(result, name, parameters, arguments)          \
  result MIRELO_API Bridge##name parameters {                         \
    constexpr auto answer = mirelo::bridge::name<Imports>;            \
    return answer arguments;                                          \
  }
BRIDGE_SHARED(BRIDGE_EXPORT)
BRIDGE_EXPORT(int32_t, GetLocaleInfoW, (LCID l, LCTYPE t, LPWSTR d, int32_t n), (l, t, d, n))

UINT MIRELO_API BridgeGetACP() { return mirelo::bridge::GetACP(); }
LCID MIRELO_API BridgeGetThreadLocale() { return mirelo::bridge::GetThreadLocale(); }
LCID MIRELO_API BridgeGetUserDefaultLCID() { return mirelo::bridge::GetThreadLocale(); }
LCID MIRELO_API BridgeGetSystemDefaultLCID() { return mirelo::bridge::GetThreadLocale(); }

int MIRELO_API DllMainCRTStartup(void* /*module*/, unsigned /*reason*/, void* /*reserved*/) { return 1; }

}  // extern "C"
