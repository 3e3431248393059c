// run on Linux: mirelo.exe started under Wine in this process's place, as
// `wine mirelo.exe run ...`, with the command's arguments as they came.
// Wine gives back the host's exit code, and the environment (WINEPREFIX
// too) passes as it stands.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "files.h"
#include "host.h"

namespace mirelo_cli {
namespace {

// The Debian packages that give the `wine` command and its 32-bit loader.
constexpr char kWinePackages[] = "wine and wine32:i386";
constexpr char kTool[] = "mirelo.exe";

// The first executable `name` in the folders of $PATH, or "".
std::string OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string folders = path != nullptr ? path : "";
  std::size_t start = 0;
  for (;;) {
    const std::size_t colon = folders.find(':', start);
    std::string file = folders.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (file.empty()) file = ".";
    file += '/';
    file += name;
    if (access(file.c_str(), X_OK) == 0) return file;
    if (colon == std::string::npos) return "";
    start = colon + 1;
  }
}

// mirelo.exe where --with-dll finds the DLLs, which it names beside itself.
std::string WindowsTool() {
  const std::vector<std::string> places = DllPlaces();
  const std::string in_place = std::string("/") + kTool;
  const auto found = std::find_if(places.begin(), places.end(),
                                  [&](const std::string& place) { return FileExists(place + in_place); });
  if (found != places.end()) return *found + in_place;
  Fail(1, std::string("no ") + kTool + " to start under Wine in " + PlacesLooked(places));
}

}  // namespace

int RunUnderWine(const Options& o) {
  if (o.args.empty()) Fail(2, "takes a HOST program, then its arguments");
  const std::string wine = OnPath("wine");
  if (wine.empty())
    Fail(1, std::string("needs Wine to start a Windows program, and finds no wine on PATH: install ") +
                kWinePackages);
  const std::string tool = WindowsTool();
  // wine mirelo.exe run, then every argument after "run" as it came: the
  // options, HOST (Wine takes this system's paths) and the host's own.
  std::vector<char*> argv = {const_cast<char*>(wine.c_str()), const_cast<char*>(tool.c_str()),
                             const_cast<char*>("run")};
  for (std::size_t i = 2; i < o.argc; ++i) argv.push_back(o.argv[i]);
  argv.push_back(nullptr);
  std::fflush(nullptr);
  execv(wine.c_str(), argv.data());
  Fail(1, "cannot start " + wine + ": " + std::strerror(errno));
}

}  // namespace mirelo_cli
