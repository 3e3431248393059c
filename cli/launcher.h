// The launcher without a console (launcher_win32.cpp): run, named or not,
// and shortcut.
#pragma once

#include "flags.h"

namespace mirelo_cli {

// Runs the command that argv[1] names ("run", "shortcut"), or run with the
// launcher's arguments as its own, and tells a failure in a message box;
// returns the exit code.
int Launch(int argc, char** argv);

}  // namespace mirelo_cli
