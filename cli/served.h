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
extern const char* const kServedNames[];
extern const std::size_t kServedCount;
bool IsServedName(std::string_view name);
// Text- and locale-sensitive system imports that mirelo.dll does not answer.
bool IsUnservedSensitiveName(std::string_view name);
// KERNEL32 or USER32, in any case, with or without ".dll".
bool IsSystemTextDll(std::string_view dll);
bool IsMireloDll(std::string_view dll);

struct ImportReport {
  std::vector<pe::ImportUse> served;          // served names, from whatever DLL
  std::vector<pe::ImportUse> system_ordinal;  // KERNEL32/USER32 imports by ordinal: never bound
  std::vector<pe::ImportUse> unserved;        // sensitive imports that stay with the system
  std::vector<std::string> unknown_names;     // DLLs whose bound slots have no lookup table
  bool bound_by_mirelo = false;
};
ImportReport ListImports(const pe::Image& image, pe::View file);

// The names to bind: all seventeen, or `only`, less `except`. Throws
// std::invalid_argument naming an unknown name.
std::vector<std::string> SelectNames(const std::vector<std::string>& only, const std::vector<std::string>& except);

// The routes of a bind: `names`, imported from KERNEL32 or USER32, go to
// mirelo.dll. `names` must outlive the routes.
pe::Routes ToMirelo(const std::vector<std::string>& names);

}  // namespace mirelo_cli
