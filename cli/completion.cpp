// mirelo_completion: writes the bash completion of the tool from the same
// tables that the tool parses its command lines by (Commands(), FlagsOf()
// and the table of flags), so that a command or an option added there is
// completed without a change here. Run by the native build.
//
// usage: mirelo_completion COMPLETION.BASH OUT
// OUT: the commands and options as bash data, then COMPLETION.BASH, the
// function that completes from them.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "flag_table.h"
#include "flags.h"

namespace mirelo_cli {
namespace {

// A name that the script holds as a plain word: a command, an option, or
// the name of a value or operand.
void CheckWord(const std::string& word, const char* what) {
  const bool plain = !word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyz"
                                                             "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-") ==
                                          std::string::npos;
  if (!plain) Fail(1, std::string(what) + " '" + word + "' is no plain word of letters, digits and '-'");
}

// What a value or an operand is, from its name in the usage: a file
// (FILE, OUT, a HOST or PROGRAM, a BOUND file, a shortcut's PATH,
// "[=FILE]"), a folder (DIR),
// or a word that no file name completes (N, NAME,..., the strings A B).
std::string KindOf(std::string name) {
  for (const std::string mark : {"[=", "[", "]", "...", ",", "="}) {
    std::size_t at = name.find(mark);
    for (; at != std::string::npos; at = name.find(mark)) name.erase(at, mark.size());
  }
  static const char* const kFiles[] = {"FILE", "OUT", "HOST", "PROGRAM", "BOUND", "PATH"};
  if (std::any_of(std::begin(kFiles), std::end(kFiles), [&](const char* file) { return name == file; })) return "file";
  if (name == "DIR") return "dir";
  return "text";
}

// An option as the script holds it: --name, --name=KIND when it takes a
// value attached or in the next word, --name[=KIND] when only attached.
std::vector<std::string> FormsOf(const Flag& f) {
  std::vector<std::string> names = {f.name};
  if (f.short_name != '\0') names.insert(names.begin(), std::string("-") + f.short_name);
  for (std::string& n : names) {
    CheckWord(n, "the option");
    if (f.value == nullptr) continue;
    const std::string kind = KindOf(f.value);
    n += f.value[0] == '[' ? "[=" + kind + "]" : "=" + kind;
  }
  return names;
}

// The operands' kind: files when one of them is a file, else folders when
// one is a folder.
std::string OperandsOf(const Command& c) {
  std::istringstream words(c.operands);
  std::string kind = "text";
  for (std::string w; words >> w;) {
    const std::string k = KindOf(w);
    if (k == "file" || (k == "dir" && kind == "text")) kind = k;
  }
  return kind;
}

// The words between blanks, each between `quote`s.
std::string Join(const std::vector<std::string>& words, const std::string& quote = "") {
  std::string line;
  for (const std::string& w : words) {
    if (!line.empty()) line += ' ';
    line.append(quote).append(w).append(quote);
  }
  return line;
}

std::string Data() {
  std::vector<std::string> names;
  std::string cases;
  for (const Command& c : Commands()) {
    CheckWord(c.name, "the command");
    names.emplace_back(c.name);
    std::vector<std::string> options;
    for (const Flag* f : FlagsOf(c)) {
      const std::vector<std::string> forms = FormsOf(*f);
      options.insert(options.end(), forms.begin(), forms.end());
    }
    cases += std::string("    ") + c.name + ") options=(" + Join(options, "'") + ") operands=" + OperandsOf(c) +
             " passes_on=" + (c.passes_on ? "1" : "0") + " ;;\n";
  }
  // What mirelo takes without a command: --help (-h) and --version.
  std::vector<std::string> top;
  for (const FlagId id : {FlagId::kHelp, FlagId::kVersion}) {
    const std::vector<std::string> forms = FormsOf(kFlagTable[static_cast<std::size_t>(id)]);
    top.insert(top.end(), forms.begin(), forms.end());
  }
  return "# bash completion for mirelo, written by mirelo_completion (cli/completion.cpp) from the\n"
         "# tool's tables of commands and options, then cli/completion.bash; do not edit.\n\n"
         "_mirelo_commands=(" + Join(names) + ")\n"
         "_mirelo_help=" + kHelpCommand + "\n"
         "_mirelo_top=(" + Join(top) + ")\n\n"
         "# options, operands and passes_on for the command $1: its options as --name,\n"
         "# --name=KIND when it takes a value (KIND: file, dir or text), --name[=KIND]\n"
         "# when the value is only attached; what its operands are; and 1 when what\n"
         "# follows its first operand is another program's.\n"
         "_mirelo_command() {\n"
         "  case $1 in\n" + cases +
         "    *) return 1 ;;\n"
         "  esac\n"
         "}\n";
}

int Write(const char* fixed_path, const char* out_path) {
  std::ifstream fixed(fixed_path, std::ios::binary);
  if (!fixed) Fail(1, std::string("cannot read ") + fixed_path);
  const std::string script = Data() + std::string(std::istreambuf_iterator<char>(fixed), {});
  const std::string part = std::string(out_path) + ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << script;
    if (!out.flush()) Fail(1, "cannot write " + part);
  }
  if (std::rename(part.c_str(), out_path) != 0) {
    std::remove(part.c_str());
    Fail(1, std::string("cannot write ") + out_path);
  }
  return 0;
}

}  // namespace
}  // namespace mirelo_cli

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mirelo_completion COMPLETION.BASH OUT\n");
    return 2;
  }
  try {
    return mirelo_cli::Write(argv[1], argv[2]);
  } catch (const mirelo_cli::Failure& f) {
    std::fprintf(stderr, "mirelo_completion: %s\n", mirelo_cli::Printable(f.message).c_str());
    return f.code;
  }
}
