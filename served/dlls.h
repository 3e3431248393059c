// mirelo's own DLLs and the system's that a bind takes names from: how a
// name in an import table or an export directory is told, and the paths
// by which a bind names mirelo's DLLs (--dll-dir).
#pragma once

#include <string>
#include <string_view>

namespace served {

constexpr char kMireloDll[] = "mirelo.dll";
constexpr char kBridgeDll[] = "mirelo-bridge.dll";
constexpr char kReachDll[] = "mirelo-reach.dll";

// mirelo's own DLLs, by a name with or without its folder and ".dll", in
// any case.
bool IsMireloDll(std::string_view dll);
bool IsBridgeDll(std::string_view dll);
// mirelo.dll, its bridge or the reach DLL: none of them is ever bound.
bool IsOwnDll(std::string_view dll);
// One of the system's DLLs that a host imports the served names from
// (mirelo/system_dlls.h), in the same forms.
bool IsSystemTextDll(std::string_view dll);

// The DLL names that a bind writes: plain, or absolute paths under a
// Windows folder (--dll-dir).
struct Targets {
  std::string mirelo = kMireloDll;
  std::string bridge = kBridgeDll;
  std::string reach = kReachDll;  // loaded first into a host that run reaches
  bool by_path = false;
};
// The targets under `dir`, a Windows folder as a loader takes it (C:\dir
// or \\server\share\dir). Throws std::invalid_argument saying what it
// cannot take.
Targets TargetsUnder(std::string dir);

}  // namespace served
