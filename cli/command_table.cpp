// The table of the tool's commands: each command's name, its options by
// their ids in flag_table.cpp, its usage and help, and its function.
#include <algorithm>
#include <string>
#include <vector>

#include "bind_help.h"
#include "commands.h"

namespace mirelo_cli {
namespace {

// Where sort, upper and lower take code page 1257 bytes, and how the locale is chosen.
constexpr const char* kEncodingNote =
    "Code page 1257 bytes under any other locale or with --cp1257. The locale is the first of LC_ALL,\n"
    "LC_CTYPE and LANG that is set and not empty; of --utf8 and --cp1257, the last given wins.";
// upper and lower, the same but for the case.
std::string CaseSummary(const char* verb, const char* function) {
  return std::string(verb) + "-cases text as " + function +
         " does. Text: UTF-8 in and out under a UTF-8 locale or with --utf8,\n"
         "mapped in its code page 1257 form, line by line. A character that code page 1257 lacks fails the\n"
         "command, naming its line and column, and nothing is written; with --replace it becomes \"?\".\n" + kEncodingNote;
}

// run's options, which a shortcut passes on to the run it starts.
std::vector<FlagId> RunFlags() {
  using F = FlagId;
  return {F::kOnly, F::kExcept, F::kDirect, F::kHostOnly, F::kKeepCodePage, F::kTrace, F::kDllDir};
}

// shortcut's options: its own, then run's.
std::vector<FlagId> ShortcutFlags() {
  std::vector<FlagId> flags = {FlagId::kName, FlagId::kDesktop, FlagId::kStartMenu, FlagId::kForce};
  const std::vector<FlagId> run = RunFlags();
  flags.insert(flags.end(), run.begin(), run.end());
  return flags;
}

// The commands, in the order of the general help, each with the options it
// takes by their ids in the table of flags.cpp.
}  // namespace

const std::vector<Command>& Commands() {
  using F = FlagId;
  static const std::vector<Command> commands = {
      {"locale", "prints the Latvian locale's values, every item or those named", {}, "[-o FILE]", "[ITEM...]",
       "Prints locale values of Latvian (0x0426) in UTF-8: every item, or the ITEMs named by number (2, 0x1004)\n"
       "or by constant (LOCALE_SLANGUAGE, SLANGUAGE).",
       Locale},
      {"sort", "sorts lines as CompareStringA orders them",
       {F::kReverse, F::kUnique, F::kStringSort, F::kIgnoreCase, F::kCounted, F::kUtf8, F::kCp1257, F::kReplace, F::kParallel},
       "[-o FILE]", "[FILE]",
       "Sorts the lines of FILE (standard input by default) as CompareStringA orders them for a host that\n"
       "holds its strings zero-terminated (length -1): word sort unless --string-sort, case-sensitive unless\n"
       "--ignore-case. --counted passes each line's length instead, which orders differently where a line\n"
       "ends in hyphens or apostrophes. Equal lines keep their order. -r writes the order reversed, lines\n"
       "that compare equal still in theirs; -u keeps the first of lines that compare equal. GNU sort's\n"
       "-r, -u, -f and -o mean the same here; its keys and other orders (-k, -t, -n, ...) are not taken.\n"
       "Text: UTF-8 under a UTF-8 locale or with --utf8, compared in its code page 1257 form and written\n"
       "as it came. A character that code page 1257 lacks fails the command, naming its line and column;\n"
       "with --replace it becomes \"?\" (in the output too), and standard error says how many.\n" + std::string(kEncodingNote),
       Sort},
      {"compare", "compares two strings as CompareStringA does",
       {F::kStringSort, F::kIgnoreCase, F::kCounted}, "[-o FILE]", "A B",
       "Compares two strings (UTF-8 arguments, taken as code page 1257) as CompareStringA does, zero-terminated\n"
       "(-1) unless --counted, and prints less, equal or greater.",
       Compare},
      {"upper", "upper-cases text as CharUpperBuffA does", {F::kUtf8, F::kCp1257, F::kReplace}, "[-o FILE]", "[FILE]",
       CaseSummary("Upper", "CharUpperBuffA"), Upper},
      {"lower", "lower-cases text as CharLowerBuffA does", {F::kUtf8, F::kCp1257, F::kReplace}, "[-o FILE]", "[FILE]",
       CaseSummary("Lower", "CharLowerBuffA"), Lower},
      {"to-oem", "converts ANSI bytes to OEM bytes as CharToOemBuffA does", {}, "[-o FILE]", "[FILE]",
       "Converts ANSI bytes to OEM bytes as CharToOemBuffA does.",
       ToOem},
      {"from-oem", "converts OEM bytes to ANSI bytes as OemToCharBuffA does", {}, "[-o FILE]", "[FILE]",
       "Converts OEM bytes to ANSI bytes as OemToCharBuffA does.",
       FromOem},
      {"decode", "converts code page 1257 to UTF-8", {}, "[-o FILE]", "[FILE]",
       "Converts code page 1257 to UTF-8 (MultiByteToWideChar).",
       Decode},
      {"encode", "converts UTF-8 to code page 1257", {F::kReplace, F::kStrict}, "[-o FILE]", "[FILE]",
       "Converts UTF-8 to code page 1257 (WideCharToMultiByte). A character the code page lacks fails the\n"
       "command, naming its line and column, and nothing is written; with --replace it becomes \"?\", and\n"
       "standard error says how many were replaced. Invalid UTF-8 fails the command.",
       Encode},
      {"imports", "lists what a built host imports of the names mirelo serves",
       {F::kJson, F::kRecursive}, "[-o FILE]", "HOST...",
       "Lists what a built 32-bit host (EXE or DLL) imports of the seventeen names mirelo.dll serves: the DLL\n"
       "as written, by name or by ordinal, the IAT slot, and whether it resolves to mirelo.dll already. Then\n"
       "the text- and locale-sensitive imports mirelo.dll does not serve, which keep the system's settings.\n"
       "--json prints the same as one JSON object. Several HOSTs get a report each (with --json, a JSON array\n"
       "of them); one that is refused is named on standard error, the others are reported, and the exit\n"
       "code is 1. --recursive reports every PE32 file under each folder HOST, in path order, and names\n"
       "the files that bind passes by with the reason: not PE, 64-bit, mirelo's own DLL, a link. A report on\n"
       "mirelo's own DLL says so (\"mirelo_own\" in JSON): bind never binds it.",
       Imports},
      {"bind", "binds a built host's imports to mirelo.dll, into a copy or in place",
       {F::kOnly, F::kExcept, F::kDirect, F::kDllDir, F::kDryRun, F::kQuiet, F::kWithDll, F::kStripSignature,
        F::kKeepCodePage, F::kJsonResults, F::kInPlace, F::kRecursive},
       "[-o OUT]", "HOST...",
       BindSummary(),
       BindFiles},
      {"unbind", "gives back the original of a host that bind wrote",
       {F::kDryRun, F::kQuiet, F::kJsonResults, F::kKeepDll, F::kInPlace, F::kRecursive}, "[-o OUT]", "BOUND...",
       "Writes OUT: the original of a host that mirelo bind wrote, byte for byte. Refuses any other file.\n"
       "--in-place gives each BOUND its original where it stands, and --recursive each file under the\n"
       "folders BOUND, as bind --in-place binds them; a file that mirelo did not bind is left with one line.\n"
       "Once no file that mirelo bound is left in a folder, the DLLs that bind --with-dll put there go too\n"
       "(only files byte for byte those DLLs, with their times); --keep-dll keeps them. -n prints what\n"
       "would be written and removed, and writes nothing; -q prints only warnings and errors; --json prints\n"
       "the results as bind's.",
       UnbindFiles},
      {"run", "starts a program bound in its memory, with its DLLs and children, in code page 1257",
       RunFlags(), "", "HOST [ARGS...]",
       "Starts HOST (a 32-bit Windows program) with ARGS, bound as bind would bind it, but in its memory:\n"
       "the host is started suspended, its import table rebuilt in memory of its own process before its\n"
       "loader resolves an import, and then resumed. Its file is never written, so a signed, read-only or\n"
       "shared host runs as it is. It gets the current folder, the environment and the standard handles;\n"
       "Ctrl-C reaches it; the exit code is its own. mirelo.dll, mirelo-bridge.dll and mirelo-reach.dll\n"
       "are named by their paths beside mirelo.exe, or under --dll-dir DIR. The options after HOST are the\n"
       "host's. A HOST that is a shell link (.lnk) starts its target, with the link's arguments before ARGS,\n"
       "in the link's folder. mirelo-reach.dll, loaded first, serves the rest of the program with the same\n"
       "options: the host's own DLLs (those outside the system's folders), loaded with it or later,\n"
       "before their DllMain; its GetProcAddress lookups of served names of kernel32, kernelbase and\n"
       "user32 (packed programs, delay-loaded imports); and the programs it starts with CreateProcess, ShellExecute or\n"
       "WinExec, started suspended, bound and resumed. The system's DLLs keep the system's answers.\n"
       "Each process that run starts and reaches gets code page 1257 as its ANSI code page, set in its\n"
       "manifest in its memory before it starts: its command line, file names, window and dialog text are\n"
       "then Latvian; --keep-code-page leaves the system's. --trace[=FILE] (or MIRELO_TRACE=FILE) writes a\n"
       "line for each module, lookup and child that run reaches, and why, to FILE or standard error.\n"
       "--host-only binds the host's own imports alone (the host still gets the code page). Not covered:\n"
       "64-bit children (they run unbound), processes that others start (services, COM servers), and code\n"
       "that calls the system without an import or a lookup by name. Exit 1 with one line, and no process\n"
       "left, when the host cannot be bound. On Linux, mirelo starts wine mirelo.exe run with the same\n"
       "arguments, mirelo.exe taken from where bind --with-dll finds the DLLs. A program manager's command\n"
       "as the operands, WINE PROGRAM [ARGS...] (Lutris' command prefix) or [WRAPPERS...] proton VERB\n"
       "PROGRAM [ARGS...] (Steam's %command%), runs as it came, with mirelo.exe run after its Wine.",
       Run, true},
      {"shortcut", "writes a shortcut that starts a program through run",
       ShortcutFlags(), "[-o PATH]", "PROGRAM [ARGS...]",
       "Writes a shortcut that starts PROGRAM with ARGS through mirelo run, with the run options given\n"
       "(--only, --except, --direct, --host-only, --keep-code-page, --trace, --dll-dir). As with run, the\n"
       "operands after PROGRAM are its own: the shortcut's options come before PROGRAM. It starts in\n"
       "PROGRAM's folder, and every path in it is absolute, so it keeps working when it is moved. The\n"
       "shortcut goes on the user's desktop (--desktop, the default), in the user's menu of programs\n"
       "(--start-menu), or to PATH (-o, ending in .lnk on Windows and .desktop on Linux); its name is NAME\n"
       "(--name), by default PROGRAM's file name without its extension, then \" (Latvian)\". A file that is\n"
       "there already is kept unless -f. The path written is printed. On Windows: a shell link (.lnk) that\n"
       "starts mirelow.exe run, from beside mirelo.exe, with PROGRAM's icon, in the Desktop or the Start\n"
       "menu's Programs folder; a PROGRAM that is itself a shell link gives its target, with the link's\n"
       "arguments before ARGS, its folder and its icon (run of a shell link starts its target so too). On\n"
       "Linux: a desktop entry (NAME.desktop) whose command is this mirelo's run, in XDG_DESKTOP_DIR (of\n"
       "user-dirs.dirs, else ~/Desktop) or ${XDG_DATA_HOME:-~/.local/share}/applications, with PROGRAM's\n"
       "icon as an icon file of its own in ${XDG_DATA_HOME:-~/.local/share}/icons/mirelo, which -f replaces\n"
       "with its entry; a PROGRAM without an icon, or whose icon cannot be read, gets an entry without one\n"
       "and a note that says so.",
       Shortcut, true},
  };
  return commands;
}

const Command* CommandNamed(const std::string& name) {
  const auto c = std::find_if(Commands().begin(), Commands().end(), [&](const Command& k) { return name == k.name; });
  return c == Commands().end() ? nullptr : &*c;
}

}  // namespace mirelo_cli
