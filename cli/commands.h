// The commands of the tool, each a function of its options that returns
// the exit code; main.cpp parses the options and chooses the command.
#pragma once

#include <string>
#include <vector>

#include "flags.h"
#include "options.h"

namespace mirelo_cli {

// What a command is: its options in, its exit code out.
using CommandFunction = int(const Options& o);

// The text commands (text_commands.cpp, sort.cpp).
CommandFunction Locale, Sort, Compare, Upper, Lower, ToOem, FromOem, Decode, Encode;
// The host commands (imports.cpp, binding.cpp, run.cpp), and run on Linux
// through Wine (wine_run.cpp).
CommandFunction Imports, Bind, Unbind, Run, RunUnderWine;
// shortcut (shortcut.cpp), and its Windows form (shortcut_win32.cpp).
CommandFunction Shortcut, ShortcutOnWindows;
// bind and unbind of one HOST, or with --in-place of many (in_place.cpp).
CommandFunction BindFiles, UnbindFiles;

// Every command, in the order of the general help (command_table.cpp).
const std::vector<Command>& Commands();
// The command called `name`, or nullptr.
const Command* CommandNamed(const std::string& name);
// "mirelo help COMMAND" is "mirelo COMMAND --help"; alone, the general help.
constexpr char kHelpCommand[] = "help";

}  // namespace mirelo_cli
