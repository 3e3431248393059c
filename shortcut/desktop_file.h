// Where a Linux desktop keeps the user's launchers, and a launcher's file
// and its icon written whole. POSIX only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "name.h"

namespace shortcut {

// The folder of `place` (not kPath): for the desktop XDG_DESKTOP_DIR of
// ${XDG_CONFIG_HOME:-~/.config}/user-dirs.dirs, else ~/Desktop, which
// must stand; for the menu ${XDG_DATA_HOME:-~/.local/share}/applications,
// made when it is missing. Refusal when there is no such folder.
std::string DesktopFolder(Place place);

// What a desktop entry says (desktop_entry.h), but its icon.
struct Entry {
  std::string name;
  std::vector<std::string> command;
  std::string folder;
};

// The icon file of the entry at `path`, in ${XDG_DATA_HOME:-~/.local/share}
// /icons/mirelo: the entry's file name without ".desktop", then a hash of
// its full path, so that each entry has its own and a replaced one the
// same. Refusal when there is no home folder to find it in.
std::string IconPath(const std::string& path);

// Writes the entry to `path` whole, with `mode`: into a new file beside it
// that then takes its name, replacing a file there only when `replace`.
// With `icon`, an icon file's bytes, the file at IconPath(path) is written
// whole too, and takes its name after the entry that names it; without,
// an icon that a replaced entry had is taken away. Refusal, and nothing
// left, when the entry or the icon cannot be written.
void WriteEntry(const std::string& path, const Entry& entry, const std::vector<std::uint8_t>& icon, unsigned mode,
                bool replace);

}  // namespace shortcut
