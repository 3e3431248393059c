// mirelo: the module's answers on the command line, without Windows, and
// the binding of built hosts to mirelo.dll. This file is the argument
// handling; each command group has its own source.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cli.h"

namespace mirelo_cli {
namespace {

// One option: its long name, its short form ('\0' for none), the name of
// its value (nullptr for none), its help line, and what it does to the
// options. Each command lists the options it takes by long name; -o,
// --output and --help are everyone's. Parsing, the usage lines and each
// command's help follow from this table.
struct Flag {
  const char* name;
  char short_name;
  const char* value;
  const char* help;
  void (*set)(Options& o, const std::string& value);
};

// "A,B,C" appended to `to`; an empty list or name is bad usage.
void AddList(std::vector<std::string>& to, const std::string& list, const char* flag) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = list.find(',', start);
    const std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (item.empty()) Fail(2, std::string(flag) + " takes names, NAME,...; '" + list + "' holds an empty one");
    to.push_back(item);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
}

const Flag kFlags[] = {
    {"--string-sort", '\0', nullptr,
     "Compare byte by byte (SORT_STRINGSORT), passing over nothing.",
     [](Options& o, const std::string&) { o.string_sort = true; }},
    {"--ignore-case", 'f', nullptr, "Fold case before comparing (NORM_IGNORECASE).",
     [](Options& o, const std::string&) { o.ignore_case = true; }},
    {"--reverse", 'r', nullptr, "Write the lines in the reverse order; equal lines keep theirs.",
     [](Options& o, const std::string&) { o.reverse = true; }},
    {"--unique", 'u', nullptr, "Keep only the first of lines that compare equal.",
     [](Options& o, const std::string&) { o.unique = true; }},
    {"--parallel", '\0', "N", "Sort on N threads; by default on each processor, up to 8, as GNU sort does.",
     [](Options& o, const std::string& v) {
       char* end = nullptr;
       const unsigned long n = std::strtoul(v.c_str(), &end, 10);
       if (v.empty() || *end != '\0' || n < 1 || n > 1024) Fail(2, "--parallel takes a number of threads, 1 to 1024");
       o.parallel = static_cast<unsigned>(n);
     }},
    {"--counted", '\0', nullptr, "Pass strings with their lengths, not zero-terminated.",
     [](Options& o, const std::string&) { o.counted = true; }},
    {"--utf8", '\0', nullptr, "Read and write UTF-8 text.", [](Options& o, const std::string&) { o.utf8 = true; }},
    {"--replace", '\0', nullptr, "Write \"?\" for characters that code page 1257 lacks, and count them.",
     [](Options& o, const std::string&) { o.replace = true; }},
    {"--strict", '\0', nullptr, "Fail on characters that code page 1257 lacks (the default).",
     [](Options& o, const std::string&) { o.replace = false; }},
    {"--json", '\0', nullptr, "Print the imports as JSON.", [](Options& o, const std::string&) { o.json = true; }},
    {"--only", '\0', "NAME,...", "Bind only these functions.",
     [](Options& o, const std::string& v) { AddList(o.only, v, "--only"); }},
    {"--except", '\0', "NAME,...", "Bind all the functions but these.",
     [](Options& o, const std::string& v) { AddList(o.except, v, "--except"); }},
    {"--direct", '\0', nullptr, "Bind the seventeen names straight to mirelo.dll, with its refusals.",
     [](Options& o, const std::string&) { o.direct = true; }},
    {"--host-only", '\0', nullptr, "Bind the host's own imports alone: no DLL it loads, lookup or child.",
     [](Options& o, const std::string&) { o.host_only = true; }},
    {"--dll-dir", '\0', "DIR", "Name the DLLs in the import table by their paths under DIR, a Windows folder.",
     [](Options& o, const std::string& v) { o.dll_dir = v; }},
    {"--dry-run", 'n', nullptr, "Print what would be bound, and write nothing.",
     [](Options& o, const std::string&) { o.dry_run = true; }},
    {"--quiet", 'q', nullptr, "Print only warnings and errors.", [](Options& o, const std::string&) { o.quiet = true; }},
    {"--with-dll", '\0', nullptr, "Also copy mirelo.dll, and its bridge when the host needs it, beside OUT.",
     [](Options& o, const std::string&) { o.with_dll = true; }},
    {"--strip-signature", '\0', nullptr, "Remove a signed host's certificate table.",
     [](Options& o, const std::string&) { o.strip_signature = true; }},
    {"--output", 'o', "FILE", "Write to FILE, or with \"-\" to standard output; bind and unbind need it.",
     [](Options& o, const std::string& v) {
       o.output = v;
       o.output_given = true;
     }},
    {"--help", 'h', nullptr, "Describe the command and exit.", [](Options& o, const std::string&) { o.help = true; }},
    {"--version", '\0', nullptr, "Print the version and exit.",
     [](Options& o, const std::string&) { o.version = true; }},
};

const char kEveryonesFlags[] = "--output --help --version";

// GNU sort's options that this sort does not take: each gets an error that
// says so, rather than "unknown option".
const char kGnuSortOnly[] = " -b -c -C -d -g -h -i -k -m -M -n -R -s -S -t -T -V -z --key --field-separator "
                            "--numeric-sort --general-numeric-sort --human-numeric-sort --month-sort --random-sort "
                            "--version-sort --stable --check --merge --zero-terminated --dictionary-order --batch-size --compress-program "
                            "--ignore-leading-blanks --ignore-nonprinting --buffer-size --temporary-directory ";

struct Command {
  const char* name;
  const char* options;   // the options it takes beyond -o and --help, space-separated
  const char* output;    // how its usage shows -o: "[-o FILE]", "-o OUT" or ""
  const char* operands;  // "[FILE]", "A B", ...
  const char* summary;
  std::function<int(const Options&)> run;
  bool passes_on = false;  // the operands after the first are another program's, taken as they stand
};

const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
      {"locale", "", "[-o FILE]", "[ITEM...]",
       "Prints locale values of Latvian (0x0426) in UTF-8: every item, or the ITEMs named by number (2, 0x1004)\n"
       "or by constant (LOCALE_SLANGUAGE, SLANGUAGE).",
       Locale},
      {"sort", "--reverse --unique --string-sort --ignore-case --counted --utf8 --replace --parallel", "[-o FILE]",
       "[FILE]",
       "Sorts the lines of FILE (standard input by default) as CompareStringA orders them for a host that\n"
       "holds its strings zero-terminated (length -1): word sort unless --string-sort, case-sensitive unless\n"
       "--ignore-case. --counted passes each line's length instead, which orders differently where a line\n"
       "ends in hyphens or apostrophes. Equal lines keep their order. -r writes the order reversed, lines\n"
       "that compare equal still in theirs; -u keeps the first of lines that compare equal. GNU sort's\n"
       "-r, -u, -f and -o mean the same here; its keys and other orders (-k, -t, -n, ...) are not taken.\n"
       "Text: code page 1257 bytes; with --utf8, UTF-8, compared in its code page 1257 form and written\n"
       "as it came. A character that code page 1257 lacks fails the command, naming its line and column;\n"
       "with --replace it becomes \"?\" (in the output too), and standard error says how many.",
       Sort},
      {"compare", "--string-sort --ignore-case --counted", "", "A B",
       "Compares two strings (UTF-8 arguments, taken as code page 1257) as CompareStringA does, zero-terminated\n"
       "(-1) unless --counted, and prints less, equal or greater.",
       Compare},
      {"upper", "--utf8 --replace", "[-o FILE]", "[FILE]",
       "Upper-cases text as CharUpperBuffA does. Text: code page 1257 bytes; with --utf8, UTF-8 in and out,\n"
       "mapped in its code page 1257 form, line by line. A character that code page 1257 lacks fails the\n"
       "command, naming its line and column, and nothing is written; with --replace it becomes \"?\".",
       Upper},
      {"lower", "--utf8 --replace", "[-o FILE]", "[FILE]",
       "Lower-cases text as CharLowerBuffA does. Text: code page 1257 bytes; with --utf8, UTF-8 in and out,\n"
       "mapped in its code page 1257 form, line by line. A character that code page 1257 lacks fails the\n"
       "command, naming its line and column, and nothing is written; with --replace it becomes \"?\".",
       Lower},
      {"to-oem", "", "[-o FILE]", "[FILE]",
       "Converts ANSI bytes to OEM bytes as CharToOemBuffA does.",
       ToOem},
      {"from-oem", "", "[-o FILE]", "[FILE]",
       "Converts OEM bytes to ANSI bytes as OemToCharBuffA does.",
       FromOem},
      {"decode", "", "[-o FILE]", "[FILE]",
       "Converts code page 1257 to UTF-8 (MultiByteToWideChar).",
       Decode},
      {"encode", "--replace --strict", "[-o FILE]", "[FILE]",
       "Converts UTF-8 to code page 1257 (WideCharToMultiByte). A character the code page lacks fails the\n"
       "command, naming its line and column, and nothing is written; with --replace it becomes \"?\", and\n"
       "standard error says how many were replaced. Invalid UTF-8 fails the command.",
       Encode},
      {"imports", "--json", "[-o FILE]", "HOST...",
       "Lists what a built 32-bit host (EXE or DLL) imports of the seventeen names mirelo.dll serves: the DLL\n"
       "as written, by name or by ordinal, the IAT slot, and whether it resolves to mirelo.dll already. Then\n"
       "the text- and locale-sensitive imports mirelo.dll does not serve, which keep the system's settings.\n"
       "--json prints the same as one JSON object. Several HOSTs get a report each (with --json, a JSON array\n"
       "of them); one that is refused is named on standard error, the others are reported, and the exit\n"
       "code is 1.",
       Imports},
      {"bind", "--only --except --direct --dll-dir --dry-run --quiet --with-dll --strip-signature", "-o OUT", "HOST",
       "Writes OUT: HOST with its KERNEL32/USER32 imports of the names mirelo serves resolving to mirelo.dll\n"
       "or to its bridge, mirelo-bridge.dll. The bridge takes the conversions and GetLocaleInfoA, and hands\n"
       "each call to mirelo.dll where it answers it (code pages 0, 1257 and 3; Latvian and default locales),\n"
       "else to the system; it also answers GetACP, GetThreadLocale, GetUserDefaultLCID,\n"
       "GetSystemDefaultLCID (1257, 0x0426) and GetLocaleInfoW. --direct binds the seventeen names of\n"
       "mirelo.dll straight to it, with its refusals. --only and --except choose names, in any case. The\n"
       "seventeen: MultiByteToWideChar, WideCharToMultiByte, GetLocaleInfoA, CompareStringA,\n"
       "GetUserDefaultLangID, GetSystemDefaultLangID, CharUpperA, CharUpperBuffA, CharLowerA, CharLowerBuffA,\n"
       "IsCharUpperA, IsCharLowerA, IsCharAlphaA, CharToOemA, CharToOemBuffA, OemToCharA, OemToCharBuffA\n"
       "(GetANSICharset, mirelo.dll's eighteenth export, is no system function). No IAT slot moves;\n"
       "the import table is rebuilt in a new section that also records the original bytes, for unbind.\n"
       "Imports by ordinal are left alone. A signed host is refused unless --strip-signature, which\n"
       "removes the signature. Binding a host that mirelo bound starts again from its original. Exit 1\n"
       "with \"nothing to bind\" when no import matches. The DLLs must then stand beside OUT or on the\n"
       "DLL search path, or, with --dll-dir DIR, in DIR (for hosts that restrict their DLL search or run\n"
       "from copies); --with-dll copies them beside OUT from where mirelo is installed. -n prints what would\n"
       "be bound and writes nothing; -q prints only warnings. \"-o -\" writes OUT to standard output, and the\n"
       "report to standard error.",
       Bind},
      {"unbind", "", "-o OUT", "BOUND",
       "Writes OUT: the original of a host that mirelo bind wrote, byte for byte. Refuses any other file.",
       Unbind},
      {"run", "--only --except --direct --host-only --dll-dir", "", "HOST [ARGS...]",
       "Starts HOST (a 32-bit Windows program) with ARGS, bound as bind would bind it, but in its memory:\n"
       "the host is started suspended, its import table rebuilt in memory of its own process before its\n"
       "loader resolves an import, and then resumed. Its file is never written, so a signed, read-only or\n"
       "shared host runs as it is. It gets the current folder, the environment and the standard handles;\n"
       "Ctrl-C reaches it; the exit code is its own. mirelo.dll and mirelo-bridge.dll are named by their\n"
       "paths beside mirelo.exe, or under --dll-dir DIR. The options after HOST are the host's.\n"
       "Not covered: programs the host starts, DLLs it loads (their own imports stay the system's), and\n"
       "functions it finds at run time through GetProcAddress, as packed programs do. Exit 1 with one\n"
       "line, and no process left, when the host cannot be bound. Needs Windows: under Wine, run\n"
       "mirelo.exe.",
       Run, true},
  };
  return commands;
}

// The command's options: its own, then everyone's.
std::vector<const Flag*> FlagsOf(const Command& c) {
  const std::string list = std::string(" ") + c.options + " " + kEveryonesFlags + " ";
  std::vector<const Flag*> flags;
  for (const Flag& f : kFlags)
    if (list.find(std::string(" ") + f.name + " ") != std::string::npos) flags.push_back(&f);
  return flags;
}

std::string Usage(const Command& c) {
  std::string usage = c.name;
  for (const Flag* f : FlagsOf(c)) {
    if (std::string(kEveryonesFlags).find(f->name) != std::string::npos) continue;
    usage += std::string(" [") + f->name + (f->value != nullptr ? std::string(" ") + f->value : "") + "]";
  }
  for (const char* part : {c.output, c.operands})
    if (*part != '\0') usage += std::string(" ") + part;
  return usage;
}

void PrintVersion() {
  std::printf("mirelo %s\nLatvian (0x0426, code page 1257) answers of mirelo.dll, and binding of built hosts to it.\n",
              MIRELO_VERSION);
}

void GeneralHelp(std::FILE* f) {
  std::fprintf(f, "usage: mirelo COMMAND [OPTIONS] [ARGS]\n\ncommands:\n");
  for (const Command& c : Commands()) std::fprintf(f, "  %s\n", Usage(c).c_str());
  std::fprintf(f, "\n'mirelo COMMAND --help' or 'mirelo help COMMAND' describes one command; 'mirelo --version' "
                 "prints the version.\nExit codes: 0 done, 1 failed, 2 bad usage.\n");
}

void CommandHelp(const Command& c) {
  std::printf("usage: mirelo %s\n\n%s\n\noptions:\n", Usage(c).c_str(), c.summary);
  for (const Flag* f : FlagsOf(c)) {
    std::string form = f->short_name != '\0' ? std::string("-") + f->short_name + ", " : "    ";
    form += f->name;
    if (f->value != nullptr) form += std::string(" ") + f->value;
    std::printf("  %-22s %s\n", form.c_str(), f->help);
  }
}

// The flag that `a` names among the command's, or nullptr.
const Flag* FlagOf(const Command& c, const std::string& a) {
  const std::vector<const Flag*> flags = FlagsOf(c);
  const auto named = std::find_if(flags.begin(), flags.end(), [&](const Flag* f) {
    return a == f->name || (f->short_name != '\0' && a.size() == 2 && a[0] == '-' && a[1] == f->short_name);
  });
  return named == flags.end() ? nullptr : *named;
}

[[noreturn]] void UnknownOption(const Command& c, const std::string& name) {
  if (std::string(c.name) == "sort" && std::string(kGnuSortOnly).find(" " + name + " ") != std::string::npos)
    Fail(2, "'" + name + "' is an option of GNU sort that this sort does not have: it orders whole lines as "
                "CompareStringA does");
  Fail(2, "unknown option '" + name + "'");
}

// Options as getopt_long takes them: --name, --name=VALUE or --name VALUE;
// -x, short options together (-rf), and a short option's value attached
// (-oFILE) or next (-o FILE); "--" ends them, and "-" is an operand.
Options Parse(const Command& c, int argc, char** argv) {
  Options o;
  o.argc = static_cast<std::size_t>(argc);
  o.command = c.name;
  bool only_args = false;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    const auto set = [&](const Flag* flag, const std::string& name, const std::string* attached) {
      if (flag == nullptr) UnknownOption(c, name);
      if (flag->value == nullptr) {
        if (attached != nullptr) Fail(2, name + " takes no value");
        flag->set(o, std::string());
      } else if (attached != nullptr) {
        flag->set(o, *attached);
      } else {
        if (i + 1 >= argc) Fail(2, name + " needs a value");
        flag->set(o, argv[++i]);
      }
    };
    if (only_args || a == "-" || a.empty() || a[0] != '-') {
      if (o.args.empty()) o.first_operand = static_cast<std::size_t>(i);
      o.args.push_back(a);
      only_args = only_args || c.passes_on;
    } else if (a == "--") {
      only_args = true;
    } else if (a[1] == '-') {
      const std::size_t eq = a.find('=');
      const std::string name = a.substr(0, eq);
      const std::string value = eq == std::string::npos ? std::string() : a.substr(eq + 1);
      set(FlagOf(c, name), name, eq == std::string::npos ? nullptr : &value);
    } else {
      for (std::size_t k = 1; k < a.size(); ++k) {
        const std::string name = std::string("-") + a[k];
        const Flag* flag = FlagOf(c, name);
        const std::string rest = a.substr(k + 1);
        const bool takes_rest = flag != nullptr && flag->value != nullptr && !rest.empty();
        set(flag, name, takes_rest ? &rest : nullptr);  // refuses a flag it does not know
        if (flag != nullptr && flag->value != nullptr) break;
      }
    }
  }
  if (o.output == "-") o.output.clear();
  return o;
}

}  // namespace

void Fail(int code, std::string message) { throw Failure{code, std::move(message)}; }

std::string Printable(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (const unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

std::string OneInput(const Options& o) {
  if (o.args.size() > 1) Fail(2, "takes at most one FILE");
  return o.args.empty() ? std::string() : o.args[0];
}

}  // namespace mirelo_cli

int main(int argc, char** argv) {
  using namespace mirelo_cli;
  if (argc < 2) {
    GeneralHelp(stderr);
    return 2;
  }
  std::string name = argv[1];
  if (name == "--version") {
    PrintVersion();
    return 0;
  }
  if (name == "help" && argc == 3) {
    name = argv[2];  // "mirelo help COMMAND" is "mirelo COMMAND --help"
    const auto c = std::find_if(Commands().begin(), Commands().end(), [&](const Command& k) { return name == k.name; });
    if (c != Commands().end()) {
      CommandHelp(*c);
      return 0;
    }
  } else if (name == "--help" || name == "-h" || name == "help") {
    GeneralHelp(stdout);
    return 0;
  }
  for (const Command& c : Commands()) {
    if (name != c.name) continue;
    try {
      const Options o = Parse(c, argc, argv);
      if (o.help) {
        CommandHelp(c);
        return 0;
      }
      if (o.version) {
        PrintVersion();
        return 0;
      }
      return c.run(o);
    } catch (const Failure& f) {
      // Names and bytes from files and arguments stand in messages as they
      // came: escaped here, so that a message is one line and never drives
      // the terminal.
      std::fprintf(stderr, "mirelo %s: %s\n", c.name, Printable(f.message).c_str());
      return f.code;
    } catch (const std::bad_alloc&) {
      std::fprintf(stderr, "mirelo %s: out of memory\n", c.name);
      return 1;
    }
  }
  std::fprintf(stderr, "mirelo: unknown command '%s' (try 'mirelo --help')\n", Printable(name).c_str());
  return 2;
}
