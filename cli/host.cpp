// What the host commands share: the names and DLLs that bind and run take
// from the options, and the folders where mirelo's DLLs are found.
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands.h"
#include "host.h"
#include "names.h"

#ifdef _WIN32
#include <windows.h>

#include "system.h"
#else
#include <unistd.h>
#endif

namespace mirelo_cli {

#ifdef _WIN32
std::vector<std::wstring> WideArgumentsOf(const Options& o) {
  std::vector<std::wstring> argv = launch::WideArguments();
  if (argv.size() != o.argc) Fail(1, "cannot read the command line in UTF-16");
  return argv;
}
#endif

std::string ToolPath() {
  std::string self(4096, '\0');
#ifdef _WIN32
  const auto n = static_cast<long>(GetModuleFileNameA(nullptr, &self[0], static_cast<DWORD>(self.size())));
#else
  const auto n = static_cast<long>(readlink("/proc/self/exe", &self[0], self.size()));
#endif
  if (n <= 0 || static_cast<std::size_t>(n) >= self.size()) return "";
  self.resize(static_cast<std::size_t>(n));
  return self;
}

std::vector<std::string> DllPlaces() {
  std::vector<std::string> places;
  if (const char* dir = std::getenv("MIRELO_DLL_DIR"); dir != nullptr && *dir != '\0') places.emplace_back(dir);
  const std::string self = ToolPath();
  if (!self.empty()) {
    const std::size_t slash = self.find_last_of("/\\");
    if (slash != std::string::npos) {
      const std::string bin = self.substr(0, slash);
      places.push_back(bin);
      const std::size_t up = bin.find_last_of("/\\");
      if (up != std::string::npos) places.push_back(bin.substr(0, up) + "/share/mirelo");
    }
  }
#ifndef _WIN32
  places.emplace_back("/usr/share/mirelo");
#endif
  return places;
}

std::string PlacesLooked(const std::vector<std::string>& places) {
  std::string looked;
  for (std::size_t i = 0; i < places.size(); ++i) looked += (i == 0 ? "" : ", ") + places[i];
  return looked + " (MIRELO_DLL_DIR names another folder)";
}

void WarnDirectConversions(const Options& o) {
  std::fprintf(stderr,
               "mirelo %s: warning: MultiByteToWideChar and WideCharToMultiByte now serve code pages 0 and 1257 "
               "only; a host that converts with CP_OEMCP, CP_UTF8 or another code page gets 0 "
               "(without --direct they go through mirelo-bridge.dll, which hands those to the system)\n",
               o.command);
}

served::Targets ChosenTargets(const Options& o) {
  if (o.dll_dir.empty()) return served::Targets{};
  try {
    return served::TargetsUnder(o.dll_dir);
  } catch (const std::invalid_argument& e) {
    Fail(2, e.what());
  }
}

std::vector<std::string> ChosenNames(const Options& o) {
  try {
    return served::SelectNames(o.only, o.except, o.direct);
  } catch (const std::invalid_argument& e) {
    Fail(2, e.what());
  }
}

}  // namespace mirelo_cli
