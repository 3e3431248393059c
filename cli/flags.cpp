// The table of options, and parsing, usage lines and help from it.
#include "flags.h"
#include "flag_table.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

namespace mirelo_cli {
namespace {

using F = FlagId;

// An option whose value is its own to give, attached: "--trace[=FILE]".
bool Optional(const Flag& f) { return f.value != nullptr && f.value[0] == '['; }
// " VALUE", "[=VALUE]" or "", as the usage shows an option's value.
std::string ValueText(const Flag& f) {
  return f.value == nullptr ? std::string() : Optional(f) ? std::string(f.value) : std::string(" ") + f.value;
}

// These are accepted for each command without standing in its `flags`; Usage leaves them out,
// while CommandHelp lists them.
bool IsEveryones(FlagId id) { return id == F::kOutput || id == F::kHelp || id == F::kVersion; }

// GNU sort's options that this sort does not take: each gets an error that
// says so, rather than "unknown option".
const char kGnuSortOnly[] = " -b -c -C -d -g -h -i -k -m -M -n -R -s -S -t -T -V -z --key --field-separator "
                            "--numeric-sort --general-numeric-sort --human-numeric-sort --month-sort --random-sort "
                            "--version-sort --stable --check --merge --zero-terminated --dictionary-order --batch-size --compress-program "
                            "--ignore-leading-blanks --ignore-nonprinting --buffer-size --temporary-directory ";

// The flag that `a` names among the command's, or nullptr.
const Flag* FlagOf(const Command& c, const std::string& a) {
  const std::vector<const Flag*> flags = FlagsOf(c);
  const auto named = std::find_if(flags.begin(), flags.end(), [&](const Flag* f) {
    // The whole long name must match; a shortened one such as "--rev" finds nothing. A short
    // option arrives here as two characters, since Parse splits "-rf" into "-r" and "-f" first.
    return a == f->name || (f->short_name != '\0' && a.size() == 2 && a[0] == '-' && a[1] == f->short_name);
  });
  return named == flags.end() ? nullptr : *named;
}

[[noreturn]] void UnknownOption(const Command& c, const std::string& name) {
  // The spaces around the name make it match whole words, which is why the list starts and ends
  // with a space. The name comes without its value: "--key=2" is looked up as "--key", and "-k2"
  // as "-k".
  if (std::string(c.name) == "sort" && std::string(kGnuSortOnly).find(" " + name + " ") != std::string::npos)
    Fail(2, "'" + name + "' is an option of GNU sort that this sort does not have: it orders whole lines as "
                "CompareStringA does");
  Fail(2, "unknown option '" + name + "'");
}

}  // namespace

std::vector<const Flag*> FlagsOf(const Command& c) {
  std::vector<const Flag*> flags;
  for (std::size_t i = 0; i < kFlagCount; ++i) {
    const Flag& f = kFlagTable[i];
    // A command that writes nothing of its own (its usage shows no -o)
    // takes no -o.
    if ((IsEveryones(f.id) && (f.id != F::kOutput || *c.output != '\0')) ||
        std::find(c.flags.begin(), c.flags.end(), f.id) != c.flags.end())
      flags.push_back(&f);
  }
  return flags;
}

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
  // No operand gives "", which the readers take as standard input, as they do "-".
  if (o.args.size() > 1) Fail(2, "takes at most one FILE");
  return o.args.empty() ? std::string() : o.args[0];
}

}  // namespace mirelo_cli
