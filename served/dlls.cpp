// DLL names as import tables and export directories give them, and the
// folder that --dll-dir names.
#include "dlls.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "mirelo/system_dlls.h"
#include "lower.h"

namespace served {
namespace {

// A DLL name without the folder that a path gives it.
std::string BaseName(std::string_view dll) {
  const std::size_t slash = dll.find_last_of("\\/");
  return Lower(slash == std::string_view::npos ? dll : dll.substr(slash + 1));
}

// Whether `dll`, with or without its folder and its ".dll", names the
// DLL `name` (which ends in ".dll").
bool Names(std::string_view dll, std::string_view name) {
  const std::string l = BaseName(dll);
  return l == name || l == name.substr(0, name.size() - 4);
}

}  // namespace

bool IsMireloDll(std::string_view dll) { return Names(dll, kMireloDll); }

bool IsBridgeDll(std::string_view dll) { return Names(dll, kBridgeDll); }

bool IsOwnDll(std::string_view dll) { return IsMireloDll(dll) || IsBridgeDll(dll) || Names(dll, kReachDll); }

bool IsSystemTextDll(std::string_view dll) {
  // A host's import table names the DLL without its folder.
  return dll.find_first_of("\\/") == std::string_view::npos &&
         std::any_of(std::begin(mirelo::system_dlls::kImportedFrom), std::end(mirelo::system_dlls::kImportedFrom),
                     [dll](const char* name) { return Names(dll, name); });
}

Targets TargetsUnder(std::string dir) {
  constexpr std::size_t kMaxPath = 259;  // MAX_PATH less its zero
  std::replace(dir.begin(), dir.end(), '/', '\\');
  const bool drive = dir.size() >= 3 && std::isalpha(static_cast<unsigned char>(dir[0])) != 0 && dir[1] == ':' &&
                     dir[2] == '\\';
  const bool share = dir.size() >= 5 && dir.compare(0, 2, "\\\\") == 0 && dir.find('\\', 2) != std::string::npos;
  if (!drive && !share) throw std::invalid_argument("--dll-dir '" + dir + "' is not an absolute Windows folder (C:\\dir)");
  for (std::size_t i = 0; i < dir.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(dir[i]);
    if (c < 0x20 || c > 0x7E || std::string_view("<>\"|?*").find(static_cast<char>(c)) != std::string_view::npos ||
        (c == ':' && i != 1))
      throw std::invalid_argument("--dll-dir '" + dir + "' holds a character that a DLL name cannot hold");
  }
  while (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
  if (dir.back() != '\\') dir += '\\';
  Targets t;
  t.mirelo = dir + kMireloDll;
  t.bridge = dir + kBridgeDll;
  t.reach = dir + kReachDll;
  t.by_path = true;
  if (t.bridge.size() > kMaxPath)  // the longest of the three names
    throw std::invalid_argument("--dll-dir: the path " + t.bridge + " is longer than the " + std::to_string(kMaxPath) +
                                " characters a loader takes");
  return t;
}

}  // namespace served
