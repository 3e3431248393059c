// The options of the tool, one row each.
#include "flag_table.h"

#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

namespace mirelo_cli {
namespace {

using F = FlagId;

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
    {F::kName, '\0', "--name", "NAME",
     "Name the shortcut NAME; by default the program's file name without its extension, then \" (Latvian)\".",
     [](Options& o, const std::string& v) {
       o.name = v;
       o.name_given = true;
     }},
    {F::kDesktop, '\0', "--desktop", nullptr, "Put the shortcut on the user's desktop (the default).",
     Sets<&Options::desktop, true>},
    {F::kStartMenu, '\0', "--start-menu", nullptr, "Put the shortcut in the user's menu of programs.",
     Sets<&Options::start_menu, true>},
    {F::kForce, 'f', "--force", nullptr, "Replace a shortcut that is there already.", Sets<&Options::force, true>},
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

}  // namespace

const Flag* const kFlagTable = kFlags;
const std::size_t kFlagCount = std::size(kFlags);

}  // namespace mirelo_cli
