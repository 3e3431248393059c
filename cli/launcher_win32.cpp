// mirelow.exe: mirelo.exe's run alone, for the Windows GUI subsystem, so
// that the shortcut of a windowed program opens no console.
// `mirelow.exe [OPTIONS] HOST [ARGS...]` is `mirelo.exe run [OPTIONS] HOST
// [ARGS...]`; its exit code is the same, the host's when it ran. A failure
// is shown in a message box, and also written to standard error when the
// launcher was given one (a script's).
#include <windows.h>

#include <new>
#include <string>
#include <vector>

#include "flags.h"
#include "launcher.h"

namespace mirelo_cli {
namespace {

std::wstring Wide(const std::string& utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &w[0], n);
  return w;
}

// `text` in a box, and on standard error if there is one.
void Tell(const std::string& text, UINT icon) {
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (err != nullptr && err != INVALID_HANDLE_VALUE && GetFileType(err) != FILE_TYPE_UNKNOWN) {
    const std::string line = text + "\n";
    DWORD written = 0;
    WriteFile(err, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  }
  MessageBoxW(nullptr, Wide(text).c_str(), L"mirelo", MB_OK | MB_SETFOREGROUND | icon);
}

}  // namespace

int Launch(const Command& run, int argc, char** argv) {
  // run's command line: the launcher's, with "run" after the program.
  std::vector<char*> args{argv[0], const_cast<char*>("run")};
  args.insert(args.end(), argv + 1, argv + argc);
  args.push_back(nullptr);
  try {
    if (argc < 2) Fail(2, "takes a HOST program, then its arguments");
    Options o = Parse(run, argc + 1, args.data());
    // run reads its operands again from the process's own command line,
    // which has no "run".
    o.argc = static_cast<std::size_t>(argc);
    if (!o.args.empty()) --o.first_operand;
    if (o.help || o.version) {
      Tell("usage: mirelow [OPTIONS] HOST [ARGS...]\nStarts HOST as 'mirelo.exe run' does, without a console; "
           "'mirelo.exe run --help' describes the options.",
           MB_ICONINFORMATION);
      return 0;
    }
    return run.run(o);
  } catch (const Failure& f) {
    Tell(std::string("mirelo run: ") + Printable(f.message), MB_ICONERROR);
    return f.code;
  } catch (const std::bad_alloc&) {
    Tell("mirelo run: out of memory", MB_ICONERROR);
    return 1;
  }
}

}  // namespace mirelo_cli
