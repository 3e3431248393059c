// The run command: a host started with its imports bound in its memory,
// its file untouched (launch/ does the starting and the writing).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "files.h"
#include "host.h"
#include "dlls.h"
#include "names.h"
#include "routing.h"

#ifdef _WIN32
#include "command_line.h"
#include "link_win32.h"
#include "mapped.h"
#include "trace.h"
#include "suspended.h"
#endif

namespace mirelo_cli {

#ifdef _WIN32
namespace {

bool IsAscii(const std::wstring& s) {
  return std::all_of(s.begin(), s.end(), [](wchar_t c) { return c >= 0x20 && c < 0x7F; });
}

// mirelo.dll and its bridge by their paths beside mirelo.exe. A loader
// reads an import table's DLL names as single bytes, so the folder must
// be ASCII, in its long form or its short one.
served::Targets BesideTheTool() {
  std::wstring folder = launch::ProgramFolder();
  if (!IsAscii(folder)) folder = launch::ShortPath(folder);
  if (!IsAscii(folder))
    Fail(1, "the folder of mirelo.exe, " + launch::Utf8(launch::ProgramFolder()) +
                ", has characters that an import table cannot name: put mirelo.dll and mirelo-bridge.dll in an "
                "ASCII folder and name it with --dll-dir");
  try {
    return served::TargetsUnder(launch::Utf8(folder));
  } catch (const std::invalid_argument& e) {
    Fail(1, std::string("the folder of mirelo.exe: ") + e.what());
  }
}

// The DLLs that the bound host names must stand where it names them; a
// reached host may load each of them.
void CheckTargets(const served::Targets& targets, const std::vector<pe::ImportUse>& bound, bool reaches) {
  bool bridged = reaches;
  for (const pe::ImportUse& u : bound) bridged = bridged || u.to == targets.bridge;
  for (const std::string* dll : {&targets.mirelo, bridged ? &targets.bridge : nullptr, reaches ? &targets.reach : nullptr})
    if (dll != nullptr && !FileExists(*dll)) pe::Refuse("no " + *dll + ", where the bound host is to find it");
}

// The routes and the plan, or a refusal of a path that the plan has no
// room for.
served::RunRoutes RunRoutesOf(const std::vector<std::string>& names, const Options& o, const served::Targets& targets) {
  try {
    return served::RoutedForRun(names, o.direct, targets, o.host_only, o.keep_code_page);
  } catch (const std::invalid_argument& e) {
    Fail(1, e.what());
  }
}

// --trace[=FILE], or MIRELO_TRACE=FILE: whether run traces, and to what
// file ("" for standard error); the plan passes it on to each process.
bool Tracing(const Options& o, std::string& file) {
  const char* env = std::getenv("MIRELO_TRACE");
  file = o.trace ? o.trace_file : env != nullptr ? env : "";
  return o.trace || (env != nullptr && *env != '\0');
}

// The host's lines: what its own import table now takes, and its code page.
void TraceHost(std::uint32_t pid, const std::wstring& host, const std::vector<pe::ImportUse>& bound,
               const char* code_page) {
  std::vector<std::string_view> names;
  for (const pe::ImportUse& u : bound)
    if (std::find(names.begin(), names.end(), u.name) == names.end()) names.push_back(u.name);
  const auto length = static_cast<unsigned>(host.size());
  proc::Trace t;
  t.Begin(host.c_str(), length, pid).Text("bound ").Number(static_cast<std::uint32_t>(bound.size()));
  t.Text(bound.size() == 1 ? " slot" : " slots").Text(names.empty() ? "" : ":");
  for (std::size_t i = 0; i < names.size(); ++i) t.Text(i == 0 ? " " : ", ").Text(std::string(names[i]).c_str());
  t.End();
  proc::Trace().Begin(host.c_str(), length, pid).Text(code_page).End();
}

}  // namespace
#endif

int Run(const Options& o) {
#if !defined(_WIN32) && defined(MIRELO_RUN_UNDER_WINE)
  return RunUnderWine(o);
#elif !defined(_WIN32)
  (void)o;
  Fail(1, "needs Windows: it starts HOST as a Windows process and binds it in memory; run mirelo.exe, under Wine "
          "on this system (wine mirelo.exe run HOST.exe ...)");
#else
  if (o.args.empty()) Fail(2, "takes a HOST program, then its arguments");
  const std::vector<std::string> names = ChosenNames(o);
  const served::Targets targets = o.dll_dir.empty() ? BesideTheTool() : ChosenTargets(o);
  const std::vector<std::wstring> argv = WideArgumentsOf(o);
  std::wstring host = argv[o.first_operand];
  std::vector<std::wstring> args(argv.begin() + static_cast<std::ptrdiff_t>(o.first_operand) + 1, argv.end());
  std::string shown = launch::Utf8(host);
  try {
    if (shortcut::IsLink(shown)) {
      // A shell link: its target, with the link's arguments first, in its folder.
      const shortcut::Link link = shortcut::ReadLink(host);
      host = link.target;
      args.insert(args.begin(), link.args.begin(), link.args.end());
      shortcut::StartIn(link.folder);
      shown = launch::Utf8(host);
    }
    // The file first: what is no 32-bit program is refused before
    // anything starts.
    if (pe::ReadHeaders(launch::FileStart(host)).is_dll)
      pe::Refuse("a DLL, not a program: run the program that loads it, whose own imports are what run binds");
    served::RunRoutes run = RunRoutesOf(names, o, targets);
    std::string trace;
    if (Tracing(o, trace)) {
      proc::Trace::Start(true, trace.c_str());
      // One line says where the trace cannot go, and nothing is traced.
      if (run.reaches && proc::Trace::Ready()) try {
          served::TraceTo(run.plan, trace);
        } catch (const std::invalid_argument& e) {
          Fail(1, e.what());
        }
    }
    launch::SuspendedHost process(host, launch::CommandLine(host, args));
    const std::vector<pe::ImportUse> bound = process.Bind(run.routes);
    CheckTargets(targets, bound, run.reaches);
    const bool code_page = run.code_page && process.GiveCodePage();
    if (run.code_page && !code_page)
      std::fprintf(stderr, "mirelo run: warning: %s keeps the system's code page: its manifest cannot take the "
                   "Latvian one\n", shown.c_str());
    if (proc::Trace::On())
      TraceHost(process.Id(), host, bound,
                code_page        ? "code page 1257"
                : run.code_page ? "the system's code page: its manifest cannot take the Latvian one"
                                : "the system's code page (--keep-code-page)");
    if (run.reaches) process.HandOver(run.plan);
    // As bind warns: here of the host's own slots, or with its reach of
    // every name chosen, which any of its modules may call.
    const auto conversion = [](std::string_view name) { return served::IsConversionName(name); };
    if (o.direct && (!run.reaches ? std::any_of(bound.begin(), bound.end(),
                                                 [&](const pe::ImportUse& u) { return conversion(u.name); })
                                   : std::any_of(names.begin(), names.end(), conversion)))
      WarnDirectConversions(o);
    return static_cast<int>(process.ResumeAndWait());
  } catch (const pe::FormatError& e) {
    Fail(1, shown + ": " + e.what());
  } catch (const launch::Failure& e) {
    Fail(1, shown + ": " + e.what());
  } catch (const shortcut::Refusal& e) {
    Fail(1, e.what());
  }
#endif
}

}  // namespace mirelo_cli
