// run on Linux: mirelo.exe started under Wine in this process's place, as
// `wine mirelo.exe run ...`, with the command's arguments as they came, or
// in a program manager's command after the Wine that it names.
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
#include "wine_command.h"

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
  // A program manager's command (Lutris' prefix, Steam's %command%) names
  // its own Wine before the program: mirelo.exe goes in after it.
  const std::size_t managers = launch::ManagersWords(o.args);
  std::string wine = managers > 0 ? o.args[0] : OnPath("wine");
  if (wine.empty())
    Fail(1, std::string("needs Wine to start a Windows program, and finds no wine on PATH: install ") +
                kWinePackages);
  if (wine.find('/') == std::string::npos) wine = OnPath(wine);
  if (wine.empty()) Fail(1, "finds no " + o.args[0] + " on PATH");
  const std::string tool = WindowsTool();
  // WINE mirelo.exe run, then every argument after "run" as it came: the
  // options, HOST (Wine takes this system's paths) and the host's own; a
  // manager's words stand before mirelo.exe.
  std::vector<char*> argv = {const_cast<char*>(wine.c_str())};
  for (std::size_t i = 1; i < managers; ++i) argv.push_back(o.argv[o.first_operand + i]);
  argv.push_back(const_cast<char*>(tool.c_str()));
  argv.push_back(const_cast<char*>("run"));
  for (std::size_t i = 2; i < o.argc; ++i)
    if (i < o.first_operand || i >= o.first_operand + managers) argv.push_back(o.argv[i]);
  argv.push_back(nullptr);
  std::fflush(nullptr);
  execv(wine.c_str(), argv.data());
  Fail(1, "cannot start " + wine + ": " + std::strerror(errno));
}

}  // namespace mirelo_cli
