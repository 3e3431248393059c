// bind's help: what it writes, the served names, and how it takes folders.
#include "bind_help.h"

#include <cstring>
#include <string>
#include <utility>

#include "names.h"

namespace mirelo_cli {
namespace {

// The served names in the order of the export list, joined by ", " after
// `lead`, in lines of at most `width` characters.
std::string ServedNameLines(std::string lead, std::size_t width) {
  std::string text = std::move(lead);
  std::size_t line = 0;  // where the last line starts
  const char* separator = "";
  for (const char* name : served::ServedNames()) {
    // A name stays on the line where it fits with the comma after it.
    const std::size_t length = text.size() - line + std::strlen(separator) + std::strlen(name) + 1;
    if (*separator != '\0' && length > width) {
      text += ",\n";
      line = text.size();
    } else {
      text += separator;
    }
    text += name;
    separator = ", ";
  }
  return text;
}

}  // namespace

std::string BindSummary() {
  constexpr std::size_t kWidth = 101;  // the help's longest line
  return std::string(
          "Writes OUT: HOST with its KERNEL32/USER32 imports of the names mirelo serves resolving to mirelo.dll\n"
          "or to its bridge, mirelo-bridge.dll. The bridge takes the conversions and GetLocaleInfoA, and hands\n"
          "each call to mirelo.dll where it answers it (code pages 0, 1257 and 3; Latvian and default locales),\n"
          "else to the system; it also answers GetACP, GetThreadLocale, GetUserDefaultLCID,\n"
          "GetSystemDefaultLCID (1257, 0x0426) and GetLocaleInfoW. --direct binds the seventeen names of\n"
          "mirelo.dll straight to it, with its refusals. --only and --except choose names, in any case. The\n") +
      ServedNameLines("seventeen: ", kWidth) + "\n(" + served::kOwnExportName +
      ", mirelo.dll's eighteenth export, is no system function). No IAT slot moves;\n"
      "the import table is rebuilt in a new section that also records the original bytes, for unbind.\n"
      "Imports by ordinal are left alone. A program's manifest, in the same section, asks for code page\n"
      "1257 as its ANSI code page where the system honours it (--keep-code-page leaves the system's; a\n"
      "DLL's resources stay as they are). A signed host is refused unless --strip-signature, which\n"
      "removes the signature. Binding a host that mirelo bound starts again from its original. Exit 1\n"
      "with \"nothing to bind\" when no import matches. The DLLs must then stand beside OUT or on the\n"
      "DLL search path, or, with --dll-dir DIR, in DIR (for hosts that restrict their DLL search or run\n"
      "from copies); --with-dll copies them beside OUT from where mirelo is installed. -n prints what would\n"
      "be bound and writes nothing; -q prints only warnings. \"-o -\" writes OUT to standard output, and the\n"
      "report to standard error. -o takes one HOST. --in-place binds each HOST where it stands, replaced as\n"
      "-o replaces OUT and keeping its modification time, and --with-dll puts the DLLs once in each folder\n"
      "that got a bound file; a file with nothing to bind is left with one line, one that is refused is\n"
      "named on standard error while the others are still bound, and the exit code is then 1. --in-place\n"
      "--recursive binds every PE32 program and DLL under each folder HOST, passing by (one line each) files\n"
      "that are not PE, 64-bit files and mirelo's own DLLs, and ends with a summary: bound, nothing to bind,\n"
      "refused, passed by. On a terminal a long run shows its progress on standard error. A file that no one\n"
      "may write is refused. --with-dll finds the DLLs before any host is read, or fails with one line and\n"
      "writes nothing (also with -n). Ctrl-C (SIGINT) or SIGTERM stops a run between files, each file whole,\n"
      "prints the summary so far and exits 130 or 143. A host with data past its last section (an\n"
      "installer's payload, an archive) gets a warning: such a program checks or copies its own file; run it\n"
      "with run instead. --json prints each file's result as a JSON object (in an array that ends with the\n"
      "summary with --in-place), its imports in the fields of imports --json.";
}

}  // namespace mirelo_cli
