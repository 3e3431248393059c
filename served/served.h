// Which of a host's imports mirelo.dll serves, and where binding sends
// them: the tool's policy, which pe/ takes as routes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "bind.h"
#include "image.h"

namespace mirelo_cli {

// The seventeen exports of mirelo.dll that the system also exports.
bool IsServedName(std::string_view name);
// The names that mirelo-bridge.dll answers beyond mirelo.dll's: the
// identity of a Latvian system and the UTF-16 form of locale information.
bool IsBridgeOnlyName(std::string_view name);
// The served names that bind routes through the bridge unless --direct.
bool IsRoutedName(std::string_view name);
// MultiByteToWideChar and WideCharToMultiByte, which serve code pages 0 and
// 1257 alone when bound straight to mirelo.dll.
bool IsConversionName(std::string_view name);
// Text- and locale-sensitive system imports that mirelo.dll does not answer.
bool IsUnservedSensitiveName(std::string_view name);
// KERNEL32 or USER32, in any case, with or without ".dll".
bool IsSystemTextDll(std::string_view dll);
// mirelo's own DLLs, by a name with or without its folder and ".dll".
bool IsMireloDll(std::string_view dll);
bool IsBridgeDll(std::string_view dll);
// mirelo.dll, its bridge or the reach DLL: none of them is ever bound.
bool IsOwnDll(std::string_view dll);
constexpr char kMireloDll[] = "mirelo.dll";
constexpr char kBridgeDll[] = "mirelo-bridge.dll";
constexpr char kReachDll[] = "mirelo-reach.dll";

struct ImportReport {
  pe::ImportUses served;          // names that bind takes, from whatever DLL
  pe::ImportUses system_ordinal;  // KERNEL32/USER32 imports by ordinal: never bound
  pe::ImportUses unserved;        // sensitive imports that stay with the system
  std::vector<std::string> unknown_names;     // DLLs whose bound slots have no lookup table
  bool bound_by_mirelo = false;
  bool may_resolve_at_run_time = false;  // none served, and it looks packed (pe::MayResolveAtRunTime)
};
// The report points into the image's descriptors.
ImportReport ListImports(const pe::Image& image, pe::View file);

// The served names in the order of the export list, joined by ", " after
// `lead`, in lines of at most `width` characters (for the help).
std::string ServedNameLines(std::string lead, std::size_t width);
// mirelo.dll's own export, which no host imports from the system.
extern const char* const kOwnExportName;

// The names to bind: all that bind takes (the seventeen alone when
// `direct`), or `only`, less `except`. Throws std::invalid_argument naming
// a name it cannot take.
std::vector<std::string> SelectNames(const std::vector<std::string>& only, const std::vector<std::string>& except,
                                     bool direct);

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

// The routes of a bind: `names`, imported from KERNEL32 or USER32, go to
// mirelo.dll, the routed ones and the bridge's own to mirelo-bridge.dll
// unless `direct`. With paths, mirelo.dll comes first, for the bridge
// that imports it. `names` and `targets` must outlive the routes.
pe::Routes Routed(const std::vector<std::string>& names, bool direct, const Targets& targets);

}  // namespace mirelo_cli
