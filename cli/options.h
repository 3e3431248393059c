// What every command of the tool takes: its parsed options, and the
// failure that ends it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "failure.h"
#include "text_locale.h"

namespace mirelo_cli {

struct Options {
  std::string output;  // empty: standard output
  bool output_given = false;  // -o, also "-o -"
  bool string_sort = false;
  bool ignore_case = false;
  bool replace = false;  // encode and --utf8 text: "?" for what code page 1257 lacks, counted
  bool reverse = false;  // sort
  bool unique = false;   // sort
  unsigned parallel = 0;  // sort: threads; 0 for the default
  bool json = false;
  bool strip_signature = false;
  bool direct = false;  // bind: straight to mirelo.dll, not through its bridge
  bool host_only = false;  // run: the host's own imports alone, as bind binds them
  bool keep_code_page = false;  // run: the system's ANSI code page, not Latvian
  bool trace = false;       // run: each decision, to trace_file or standard error
  std::string trace_file;
  std::string dll_dir;  // bind: name the DLLs by their paths under this Windows folder
  bool counted = false;  // sort, compare: pass lengths, not -1
  bool utf8 = LocaleIsUtf8();  // sort, upper, lower: UTF-8 text; the locale's choice unless --utf8 or --cp1257
  bool help = false;
  bool version = false;
  bool dry_run = false;   // bind -n
  bool quiet = false;     // bind -q
  bool with_dll = false;  // bind: copy the DLLs beside OUT
  bool keep_dll = false;  // unbind: leave the DLLs that --with-dll copied
  bool in_place = false;  // bind, unbind: each FILE written where it stands
  bool recursive = false;  // bind, unbind, imports: the files under folders
  std::string name;         // shortcut --name
  bool name_given = false;  // also --name ""
  bool desktop = false;     // shortcut --desktop
  bool start_menu = false;  // shortcut --start-menu
  bool force = false;       // shortcut -f: replace a shortcut that is there
  std::vector<std::string> only;    // bind --only
  std::vector<std::string> except;  // bind --except
  std::vector<std::string> args;
  std::size_t first_operand = 0;  // where args[0] stands in main's argv
  std::size_t argc = 0;           // main's
  char** argv = nullptr;          // main's
  const char* command = "";       // its name, for messages
};

// The single FILE argument of a command, or "" for standard input.
std::string OneInput(const Options& o);

}  // namespace mirelo_cli
