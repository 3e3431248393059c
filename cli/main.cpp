// mirelo: the module's answers on the command line, without Windows, and
// the binding of built hosts to mirelo.dll. This file chooses the command
// of command_table.cpp that argv[1] names; flags.cpp parses its options,
// and each command group has its own source.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "commands.h"
#include "flags.h"
#ifdef MIRELO_LAUNCHER
#include "launcher.h"
#endif

namespace mirelo_cli {
namespace {

#ifndef MIRELO_LAUNCHER  // the launcher prints nothing
void PrintVersion() {
  std::printf("mirelo %s\nLatvian (0x0426, code page 1257) answers of mirelo.dll, and binding of built hosts to it.\n",
              MIRELO_VERSION);
}

void GeneralHelp(std::FILE* f) {
  std::fprintf(f, "usage: mirelo COMMAND [OPTIONS] [ARGS]\n\ncommands:\n");
  for (const Command& c : Commands()) std::fprintf(f, "  %-9s %s\n", c.name, c.brief);
  std::fprintf(f, "\n'mirelo COMMAND --help' or 'mirelo help COMMAND' describes one command; 'mirelo --version' "
                 "prints the version.\nExit codes: 0 done, 1 failed, 2 bad usage.\n");
}
#endif

}  // namespace
}  // namespace mirelo_cli

int main(int argc, char** argv) {
  using namespace mirelo_cli;
#ifdef MIRELO_LAUNCHER
  // mirelow.exe: run, with its name or without, and shortcut.
  return Launch(argc, argv);
#else
  if (argc < 2) {
    GeneralHelp(stderr);
    return 2;
  }
  std::string name = argv[1];
  if (name == "--version") {
    PrintVersion();
    return 0;
  }
  if (name == kHelpCommand && argc == 3) {
    name = argv[2];  // "mirelo help COMMAND" is "mirelo COMMAND --help"
    if (const Command* c = CommandNamed(name)) {
      CommandHelp(*c);
      return 0;
    }
  } else if (name == "--help" || name == "-h" || name == kHelpCommand) {
    GeneralHelp(stdout);
    return 0;
  }
  if (const Command* named = CommandNamed(name)) {
    const Command& c = *named;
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
#endif
}
