// The launcher without a console (launcher_win32.cpp): run alone.
#pragma once

#include "flags.h"

namespace mirelo_cli {

// Runs `run` with the launcher's arguments as its own, and tells a
// failure in a message box; returns the exit code.
int Launch(const Command& run, int argc, char** argv);

}  // namespace mirelo_cli
