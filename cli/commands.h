// The commands of the tool, each a function of its options that returns
// the exit code; main.cpp parses the options and chooses the command.
#pragma once

#include "options.h"

namespace mirelo_cli {

int Locale(const Options& o);
int Sort(const Options& o);
int Compare(const Options& o);
int Upper(const Options& o);
int Lower(const Options& o);
int ToOem(const Options& o);
int FromOem(const Options& o);
int Decode(const Options& o);
int Encode(const Options& o);
int Imports(const Options& o);
int Bind(const Options& o);
int Unbind(const Options& o);
int Run(const Options& o);

}  // namespace mirelo_cli
