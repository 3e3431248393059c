// The table of the tool's options: each option once, with its forms, its
// value, its help line and what it does to the options. flags.cpp parses
// and describes commands from it; completion.cpp writes shell completion.
#pragma once

#include <cstddef>
#include <string>

#include "flags.h"

namespace mirelo_cli {

// One option: its id, its short form ('\0' for none), its long name, the
// name of its value (nullptr for none), its help line, and what it does to
// the options.
struct Flag {
  FlagId id;
  char short_name;
  const char* name;
  const char* value;
  const char* help;
  void (*set)(Options& o, const std::string& value);
};

// The table, in the order of the ids: kFlagTable[id] is the option of id.
extern const Flag* const kFlagTable;
extern const std::size_t kFlagCount;

}  // namespace mirelo_cli
