// mirelow.exe: mirelo.exe's run and shortcut alone, for the Windows GUI
// subsystem, so that the shortcut of a windowed program opens no console.
// `mirelow.exe run [OPTIONS] HOST [ARGS...]` (or, as before, `mirelow.exe
// [OPTIONS] HOST [ARGS...]`) is `mirelo.exe run [OPTIONS] HOST [ARGS...]`,
// and `mirelow.exe shortcut ...` is `mirelo.exe shortcut ...` (the shell's
// verb on programs and links); the exit code is the same, the host's when
// it ran. A failure
// is shown in a message box, and also written to standard error when the
// launcher was given one (a script's).
#include <windows.h>

#include <algorithm>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "commands.h"
#include "flags.h"
#include "launcher.h"
#include "system.h"

namespace mirelo_cli {
namespace {

// The commands that the launcher takes by their names.
constexpr const char* kNamed[] = {"run", "shortcut"};

// `text` in a box, and on standard error if there is one.
void Tell(const std::string& text, UINT icon) {
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (err != nullptr && err != INVALID_HANDLE_VALUE && GetFileType(err) != FILE_TYPE_UNKNOWN) {
    const std::string line = text + "\n";
    DWORD written = 0;
    WriteFile(err, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  }
  MessageBoxW(nullptr, launch::Wide(text).c_str(), L"mirelo", MB_OK | MB_SETFOREGROUND | icon);
}

}  // namespace

int Launch(int argc, char** argv) {
  // "mirelow.exe run ..." names the command as mirelo.exe does; the older
  // "mirelow.exe HOST ..." means run. Parsed as mirelo.exe parses, with the
  // command's name at argv[1].
  const bool named =
      argc >= 2 && std::any_of(std::begin(kNamed), std::end(kNamed), [&](const char* k) { return std::string(argv[1]) == k; });
  const std::string name = named ? argv[1] : "run";
  const Command& command = *CommandNamed(name);
  std::vector<char*> args{argv[0], const_cast<char*>(command.name)};
  args.insert(args.end(), argv + 1 + (named ? 1 : 0), argv + argc);
  args.push_back(nullptr);
  const int count = static_cast<int>(args.size()) - 1;
  try {
    if (count < 3 && name == "run") Fail(2, "takes a HOST program, then its arguments");
    Options o = Parse(command, count, args.data());
    if (!named) {
      // run reads its operands again from the process's own command line,
      // which has no "run".
      o.argc = static_cast<std::size_t>(argc);
      if (!o.args.empty()) --o.first_operand;
    }
    if (o.help || o.version) {
      Tell("usage: mirelow run [OPTIONS] HOST [ARGS...]\n       mirelow shortcut [OPTIONS] PROGRAM [ARGS...]\n"
           "Starts HOST, or writes PROGRAM's shortcut, as 'mirelo.exe run' and 'mirelo.exe shortcut' do, without a "
           "console ('mirelow HOST' is 'mirelow run HOST'); 'mirelo.exe COMMAND --help' describes the options.",
           MB_ICONINFORMATION);
      return 0;
    }
    return command.run(o);
  } catch (const Failure& f) {
    Tell(std::string("mirelo ") + command.name + ": " + Printable(f.message), MB_ICONERROR);
    return f.code;
  } catch (const std::bad_alloc&) {
    Tell(std::string("mirelo ") + command.name + ": out of memory", MB_ICONERROR);
    return 1;
  }
}

}  // namespace mirelo_cli
