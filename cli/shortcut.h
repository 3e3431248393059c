// What the shortcut command was asked, from its options, for its Linux
// form (shortcut.cpp) and its Windows one (shortcut_win32.cpp).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "name.h"
#include "options.h"

namespace mirelo_cli {

struct ShortcutRequest {
  shortcut::Place place = shortcut::Place::kDesktop;
  std::string name;                // checked against the system's rules
  std::vector<std::string> run;    // "run", then run's options as the shortcut passes them on
  std::string program;             // as given
  std::vector<std::string> args;   // the program's
};

// The request of `o`; a usage failure (exit 2) or one line (exit 1) for
// what cannot be. `forbidden`: the characters that a file name cannot
// hold; `extension`: what the name of this system's shortcut ends in;
// `full_path`: a path in its absolute form, for --trace's file;
// `windows_folder`: the same for --dll-dir's Windows folder.
using PathRule = std::function<std::string(const std::string&)>;
ShortcutRequest Requested(const Options& o, const char* forbidden, const char* extension, const PathRule& full_path,
                          const PathRule& windows_folder);

}  // namespace mirelo_cli
