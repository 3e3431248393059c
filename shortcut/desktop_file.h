// Where a Linux desktop keeps the user's launchers, and a launcher's file
// written whole. POSIX only.
#pragma once

#include <string>

#include "name.h"

namespace shortcut {

// The folder of `place` (not kPath): for the desktop XDG_DESKTOP_DIR of
// ${XDG_CONFIG_HOME:-~/.config}/user-dirs.dirs, else ~/Desktop, which
// must stand; for the menu ${XDG_DATA_HOME:-~/.local/share}/applications,
// made when it is missing. Refusal when there is no such folder.
std::string DesktopFolder(Place place);

// Writes `text` to `path` whole, with `mode`: into a new file beside it
// that then takes its name, replacing a file there only when `replace`.
// Refusal, and nothing left, when it cannot.
void WriteWhole(const std::string& path, const std::string& text, unsigned mode, bool replace);

}  // namespace shortcut
