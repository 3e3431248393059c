// The table of options, and parsing, usage lines and help from it.
#include "flags.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

namespace mirelo_cli {
namespace {

using F = FlagId;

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

// An option whose value is its own to give, attached: "--trace[=FILE]".
bool Optional(const Flag& f) { return f.value != nullptr && f.value[0] == '['; }
// " VALUE", "[=VALUE]" or "", as the usage shows an option's value.
std::string ValueText(const Flag& f) {
  return f.value == nullptr ? std::string() : Optional(f) ? std::string(f.value) : std::string(" ") + f.value;
}

// What a switch does: sets `member` to `value`.
template <bool Options::*member, bool value>
void Sets(Options& o, const std::string&) {
  o.*member = value;
}

constexpr Flag kFlags[] = {
    {F::kStringSort, '\0', "--string-sort", nullptr, "Compare byte by byte (SORT_STRINGSORT), passing over nothing.",
     Sets<&Options::string_sort, true>},
    {F::kIgnoreCase, 'f', "--ignore-case", nullptr, "Fold case before comparing (NORM_IGNORECASE).",
     Sets<&Options::ignore_case, true>},
    {F::kReverse, 'r', "--reverse", nullptr, "Write the lines in the reverse order; equal lines keep theirs.",
     Sets<&Options::reverse, true>},
    {F::kUnique, 'u', "--unique", nullptr, "Keep only the first of lines that compare equal.", Sets<&Options::unique, true>},
    {F::kParallel, '\0', "--parallel", "N", "Sort on N threads; by default 4 for each processor it may run on, up to 8.",
     [](Options& o, const std::string& v) {
       char* end = nullptr;
       const unsigned long n = std::strtoul(v.c_str(), &end, 10);
       if (v.empty() || *end != '\0' || n < 1 || n > 1024) Fail(2, "--parallel takes a number of threads, 1 to 1024");
       o.parallel = static_cast<unsigned>(n);
     }},
    {F::kCounted, '\0', "--counted", nullptr, "Pass strings with their lengths, not zero-terminated.",
     Sets<&Options::counted, true>},
    {F::kUtf8, '\0', "--utf8", nullptr, "Read and write UTF-8 text.", Sets<&Options::utf8, true>},
    {F::kCp1257, '\0', "--cp1257", nullptr, "Read and write code page 1257 bytes, whatever the locale.",
     Sets<&Options::utf8, false>},
    {F::kReplace, '\0', "--replace", nullptr, "Write \"?\" for characters that code page 1257 lacks, and count them.",
     Sets<&Options::replace, true>},
    {F::kStrict, '\0', "--strict", nullptr, "Fail on characters that code page 1257 lacks (the default).",
     Sets<&Options::replace, false>},
    {F::kJson, '\0', "--json", nullptr, "Print the imports as JSON.", Sets<&Options::json, true>},
    {F::kOnly, '\0', "--only", "NAME,...", "Bind only these functions.",
     [](Options& o, const std::string& v) { AddList(o.only, v, "--only"); }},
    {F::kExcept, '\0', "--except", "NAME,...", "Bind all the functions but these.",
     [](Options& o, const std::string& v) { AddList(o.except, v, "--except"); }},
    {F::kDirect, '\0', "--direct", nullptr, "Bind the seventeen names straight to mirelo.dll, with its refusals.",
     Sets<&Options::direct, true>},
    {F::kHostOnly, '\0', "--host-only", nullptr, "Bind the host's own imports alone: no DLL it loads, lookup or child.",
     Sets<&Options::host_only, true>},
    {F::kKeepCodePage, '\0', "--keep-code-page", nullptr,
     "Leave each process the system's ANSI code page, not Latvian's 1257.", Sets<&Options::keep_code_page, true>},
    {F::kTrace, '\0', "--trace", "[=FILE]",
     "Write a line for each module, lookup and child that run reaches, to FILE or standard error.",
     [](Options& o, const std::string& v) {
       o.trace = true;
       o.trace_file = v;
     }},
    {F::kDllDir, '\0', "--dll-dir", "DIR", "Name the DLLs in the import table by their paths under DIR, a Windows folder.",
     [](Options& o, const std::string& v) { o.dll_dir = v; }},
    {F::kDryRun, 'n', "--dry-run", nullptr, "Print what would be done, and write nothing.",
     Sets<&Options::dry_run, true>},
    {F::kQuiet, 'q', "--quiet", nullptr, "Print only warnings and errors.", Sets<&Options::quiet, true>},
    {F::kWithDll, '\0', "--with-dll", nullptr, "Also copy mirelo.dll, and its bridge when the host needs it, beside OUT.",
     Sets<&Options::with_dll, true>},
    {F::kKeepDll, '\0', "--keep-dll", nullptr, "Keep the DLLs that bind --with-dll put beside the files given back.",
     Sets<&Options::keep_dll, true>},
    {F::kJsonResults, '\0', "--json", nullptr, "Print each file's result and the summary as JSON.",
     Sets<&Options::json, true>},
    {F::kStripSignature, '\0', "--strip-signature", nullptr, "Remove a signed host's certificate table.",
     Sets<&Options::strip_signature, true>},
    {F::kInPlace, '\0', "--in-place", nullptr, "Write each FILE where it stands, replacing it as -o replaces OUT.",
     Sets<&Options::in_place, true>},
    {F::kRecursive, '\0', "--recursive", nullptr, "Take the files under each folder named, walked without following links.",
     Sets<&Options::recursive, true>},
    {F::kOutput, 'o', "--output", "FILE", "Write to FILE, or with \"-\" to standard output; bind and unbind need it or --in-place.",
     [](Options& o, const std::string& v) {
       o.output = v;
       o.output_given = true;
     }},
    {F::kHelp, 'h', "--help", nullptr, "Describe the command and exit.", Sets<&Options::help, true>},
    {F::kVersion, '\0', "--version", nullptr, "Print the version and exit.", Sets<&Options::version, true>},
};

// Each option stands at the place of its id.
constexpr bool InIdOrder() {
  for (std::size_t i = 0; i < std::size(kFlags); ++i)
    if (kFlags[i].id != static_cast<FlagId>(i)) return false;
  return true;
}
static_assert(std::size(kFlags) == static_cast<std::size_t>(F::kCount), "kFlags holds every FlagId");
static_assert(InIdOrder(), "kFlags holds each FlagId once, in the order of the ids");

bool IsEveryones(FlagId id) { return id == F::kOutput || id == F::kHelp || id == F::kVersion; }

// GNU sort's options that this sort does not take: each gets an error that
// says so, rather than "unknown option".
const char kGnuSortOnly[] = " -b -c -C -d -g -h -i -k -m -M -n -R -s -S -t -T -V -z --key --field-separator "
                            "--numeric-sort --general-numeric-sort --human-numeric-sort --month-sort --random-sort "
                            "--version-sort --stable --check --merge --zero-terminated --dictionary-order --batch-size --compress-program "
                            "--ignore-leading-blanks --ignore-nonprinting --buffer-size --temporary-directory ";

// The command's options: its own, then everyone's.
std::vector<const Flag*> FlagsOf(const Command& c) {
  std::vector<const Flag*> flags;
  for (const Flag& f : kFlags)
    // A command that writes nothing of its own (its usage shows no -o)
    // takes no -o.
    if ((IsEveryones(f.id) && (f.id != F::kOutput || *c.output != '\0')) ||
        std::find(c.flags.begin(), c.flags.end(), f.id) != c.flags.end())
      flags.push_back(&f);
  return flags;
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

}  // namespace

std::string Usage(const Command& c) {
  std::string usage = c.name;
  for (const Flag* f : FlagsOf(c)) {
    if (IsEveryones(f->id)) continue;
    usage += std::string(" [") + f->name + ValueText(*f) + "]";
  }
  for (const char* part : {c.output, c.operands})
    if (*part != '\0') usage += std::string(" ") + part;
  return usage;
}

void CommandHelp(const Command& c) {
  std::printf("usage: mirelo %s\n\n%s\n\noptions:\n", Usage(c).c_str(), c.summary.c_str());
  for (const Flag* f : FlagsOf(c)) {
    std::string form = f->short_name != '\0' ? std::string("-") + f->short_name + ", " : "    ";
    form += f->name;
    form += ValueText(*f);
    std::printf("  %-22s %s\n", form.c_str(), f->help);
  }
}

// Options as getopt_long takes them: --name, --name=VALUE or --name VALUE;
// -x, short options together (-rf), and a short option's value attached
// (-oFILE) or next (-o FILE); "--" ends them, and "-" is an operand.
Options Parse(const Command& c, int argc, char** argv) {
  Options o;
  o.argc = static_cast<std::size_t>(argc);
  o.argv = argv;
  o.command = c.name;
  bool only_args = false;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    const auto set = [&](const Flag* flag, const std::string& name, const std::string* attached) {
      if (flag == nullptr) UnknownOption(c, name);
      if (flag->value == nullptr) {
        if (attached != nullptr) Fail(2, name + " takes no value");
        flag->set(o, std::string());
      } else if (Optional(*flag)) {
        if (attached != nullptr && attached->empty()) Fail(2, name + "= needs a value");
        flag->set(o, attached != nullptr ? *attached : std::string());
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

std::string OneInput(const Options& o) {
  if (o.args.size() > 1) Fail(2, "takes at most one FILE");
  return o.args.empty() ? std::string() : o.args[0];
}

}  // namespace mirelo_cli
