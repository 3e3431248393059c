// What the host commands share: the names and the DLLs that bind and run
// take from the options, and the folders that hold mirelo's DLLs.
#pragma once

#include <string>
#include <vector>

#include "options.h"
#include "served.h"

namespace mirelo_cli {

// What bind and run take from the options, or a usage failure.
std::vector<std::string> ChosenNames(const Options& o);
Targets ChosenTargets(const Options& o);

// The folders where mirelo keeps mirelo.dll and its bridge, in the order
// they are tried: $MIRELO_DLL_DIR, the tool's own folder, share/mirelo
// beside the tool's bin/, and /usr/share/mirelo.
std::vector<std::string> DllPlaces();

}  // namespace mirelo_cli
