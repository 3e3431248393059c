// What the host commands share (host.cpp): the names and the DLLs that
// bind and run take from the options, the refusal of a file that is no
// host, and how an IAT slot is shown.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "image.h"
#include "options.h"
#include "routes.h"
#include "dlls.h"

namespace mirelo_cli {

// What bind and run take from the options, or a usage failure.
std::vector<std::string> ChosenNames(const Options& o);
served::Targets ChosenTargets(const Options& o);
// What --direct does to the conversions, on standard error, for bind and
// run once they take them.
void WarnDirectConversions(const Options& o);

#ifdef _WIN32
// The tool's arguments again, from the process's own command line in
// UTF-16, word for word those of `o` (which the C runtime gave in the ANSI
// code page); a failure when they are not as many.
std::vector<std::wstring> WideArgumentsOf(const Options& o);
#endif
// The running tool's own file, as the system names it; "" when it cannot
// tell.
std::string ToolPath();
// The folders where mirelo keeps mirelo.dll and its bridge (and, in the
// Debian package, mirelo.exe), in the order they are tried:
// $MIRELO_DLL_DIR, the tool's own folder, share/mirelo beside the tool's
// bin/, and /usr/share/mirelo.
std::vector<std::string> DllPlaces();
// "A, B (MIRELO_DLL_DIR names another folder)": where a file was looked for.
std::string PlacesLooked(const std::vector<std::string>& places);

// The image or a one-line refusal that names the file.
template <class F>
auto ResultOrRefusal(const std::string& path, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const pe::FormatError& e) {
    Fail(1, path + ": " + e.what());  // escaped where it is printed
  }
}

// "slot 0x0000E130": where an import's IAT slot stands, as the reports
// show it.
inline std::string SlotText(const pe::ImportUse& u) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "slot 0x%08X", static_cast<unsigned>(u.slot_rva));
  return buf;
}

}  // namespace mirelo_cli
