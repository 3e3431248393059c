// Every name that mirelo answers, one row each: the eighteen exports of
// mirelo.dll, then the names that only mirelo-bridge.dll answers. What the
// tool binds and where, the tests' lists of names and the bind help's list
// follow from these rows; the export tables (module/mirelo.def,
// bridge/bridge.def, bridge/mirelo_ordinals.def) and the manual are
// checked against them (tests/pe/export_list.py).
//
// Columns of a row X(name, ordinal, bytes, family, system, bridge):
//   name     the function's name, as the system's export tables give it
//   ordinal  its ordinal in mirelo.dll, never renumbered; 0 for no export
//   bytes    the bytes of its stdcall arguments, the @N of Name@N
//   family   what kind of answer it gives
//   system   kSystem where the system exports a function of the name, so
//            that a host imports it from KERNEL32 or USER32 and bind can
//            take it; kOwn for mirelo.dll's own
//   bridge   its ordinal in mirelo-bridge.dll, through which bind routes
//            it unless --direct; 0 where bind sends it to mirelo.dll
// The rows go in the order in which the help names them.
#pragma once

#include <cstddef>

#define MIRELO_EXPORT_LIST(X)                                 \
  X(MultiByteToWideChar, 1, 24, kConversion, kSystem, 1)      \
  X(WideCharToMultiByte, 2, 32, kConversion, kSystem, 2)      \
  X(GetLocaleInfoA, 11, 16, kLocaleInformation, kSystem, 3)   \
  X(CompareStringA, 12, 24, kCollation, kSystem, 0)           \
  X(GetUserDefaultLangID, 9, 0, kIdentity, kSystem, 0)        \
  X(GetSystemDefaultLangID, 10, 0, kIdentity, kSystem, 0)     \
  X(CharUpperA, 14, 4, kCase, kSystem, 0)                     \
  X(CharUpperBuffA, 13, 8, kCase, kSystem, 0)                 \
  X(CharLowerA, 18, 4, kCase, kSystem, 0)                     \
  X(CharLowerBuffA, 17, 8, kCase, kSystem, 0)                 \
  X(IsCharUpperA, 6, 4, kLetters, kSystem, 0)                 \
  X(IsCharLowerA, 7, 4, kLetters, kSystem, 0)                 \
  X(IsCharAlphaA, 8, 4, kLetters, kSystem, 0)                 \
  X(CharToOemA, 16, 8, kOemConversion, kSystem, 0)            \
  X(CharToOemBuffA, 15, 12, kOemConversion, kSystem, 0)       \
  X(OemToCharA, 5, 8, kOemConversion, kSystem, 0)             \
  X(OemToCharBuffA, 4, 12, kOemConversion, kSystem, 0)        \
  X(GetANSICharset, 3, 0, kIdentity, kOwn, 0)

#define MIRELO_BRIDGE_ONLY_LIST(X)                            \
  X(GetACP, 0, 0, kIdentity, kSystem, 5)                      \
  X(GetThreadLocale, 0, 0, kIdentity, kSystem, 6)             \
  X(GetUserDefaultLCID, 0, 0, kIdentity, kSystem, 7)          \
  X(GetSystemDefaultLCID, 0, 0, kIdentity, kSystem, 8)        \
  X(GetLocaleInfoW, 0, 16, kLocaleInformation, kSystem, 4)

namespace mirelo::names {

enum class Family { kConversion, kLocaleInformation, kCollation, kIdentity, kCase, kLetters, kOemConversion };
inline constexpr bool kSystem = true;
inline constexpr bool kOwn = false;

struct Row {
  const char* name;
  int ordinal;
  int bytes;
  Family family;
  bool system;
  int bridge;
  constexpr bool Exported() const { return ordinal != 0; }  // by mirelo.dll
  constexpr bool Bridged() const { return bridge != 0; }
};

#define MIRELO_NAME_ROW(name, ordinal, bytes, family, system, bridge) \
  {#name, ordinal, bytes, Family::family, system, bridge},
inline constexpr Row kRows[] = {MIRELO_EXPORT_LIST(MIRELO_NAME_ROW) MIRELO_BRIDGE_ONLY_LIST(MIRELO_NAME_ROW)};
#undef MIRELO_NAME_ROW
inline constexpr std::size_t kRowCount = sizeof kRows / sizeof kRows[0];

// The exports of mirelo.dll, at ordinals 1 to kExportCount.
constexpr int ExportCount() {
  int n = 0;
  // cppcheck-suppress useStlAlgorithm ; std::accumulate is constexpr from C++20 only
  for (const Row& r : kRows) n += r.Exported() ? 1 : 0;
  return n;
}
inline constexpr int kExportCount = ExportCount();

// Each ordinal from 1 to kExportCount once, and every name that is no
// export of mirelo.dll routed through the bridge.
constexpr bool OrdinalsHold() {
  int seen[kExportCount + 1] = {};
  for (const Row& r : kRows) {
    if (r.ordinal < 0 || r.ordinal > kExportCount || (r.ordinal == 0 && !r.Bridged())) return false;
    if (r.ordinal != 0 && seen[r.ordinal]++ != 0) return false;
  }
  return true;
}
static_assert(OrdinalsHold(), "mirelo.dll's ordinals run from 1 without a gap or a repeat");

}  // namespace mirelo::names
