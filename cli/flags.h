// The options of the tool's commands, named once in a table from which
// parsing, the usage lines and each command's help follow, and the
// commands as the parser and the help see them.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "options.h"

namespace mirelo_cli {

// Every option, in the order of the table (and of each command's help).
// --output, --help and --version are everyone's.
enum class FlagId {
  kStringSort,
  kIgnoreCase,
  kReverse,
  kUnique,
  kParallel,
  kCounted,
  kUtf8,
  kCp1257,
  kReplace,
  kStrict,
  kJson,
  kOnly,
  kExcept,
  kDirect,
  kHostOnly,
  kKeepCodePage,
  kTrace,
  kDllDir,
  kDryRun,
  kQuiet,
  kWithDll,
  kKeepDll,
  kJsonResults,
  kStripSignature,
  kInPlace,
  kRecursive,
  kName,
  kDesktop,
  kStartMenu,
  kForce,
  kOutput,
  kHelp,
  kVersion,
  kCount
};

struct Command {
  const char* name;
  const char* brief;          // what it does, in the general help's line
  std::vector<FlagId> flags;  // the options it takes beyond everyone's
  const char* output;         // how its usage shows -o: "[-o FILE]", "-o OUT" or ""
  const char* operands;       // "[FILE]", "A B", ...
  std::string summary;
  std::function<int(const Options&)> run;
  bool passes_on = false;  // the operands after the first are another program's, taken as they stand
};

struct Flag;  // a row of the table (flag_table.h)
// The options that `c` takes, in the table's order: its own, then
// everyone's (--output only where its usage shows -o).
std::vector<const Flag*> FlagsOf(const Command& c);
// The options of main's argv for `c`, argv[1] being its name; a usage
// failure for an option it does not take.
Options Parse(const Command& c, int argc, char** argv);
// "sort [--string-sort] ... [-o FILE] [FILE]".
std::string Usage(const Command& c);
// The usage, the summary and every option of `c`, on standard output.
void CommandHelp(const Command& c);

}  // namespace mirelo_cli
