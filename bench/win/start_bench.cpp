// The start-up cost of `mirelo.exe run`: a host started directly against
// the same host started through run, which starts it suspended, binds it
// in its memory and resumes it; and the host started through a plain
// launcher (this program, which starts it and waits), which shows what of
// the difference is one more process and what is run's own work. Each
// start runs to its end with its output discarded; the kinds alternate,
// and each gets the median of its runs. Then what the reach of run costs:
// run beside run --host-only, for the host and for the launcher starting
// it as a child (which run then starts suspended, binds and resumes), and
// GetProcAddress through the reach's route beside the system's own, in
// the process that run started.
//   start_bench.exe MIRELO.EXE HOST.EXE
//   start_bench.exe --launch HOST.EXE     (the plain launcher)
//   start_bench.exe --lookups             (nanoseconds per lookup, one line)
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <cwchar>
#include <vector>

namespace {

// Milliseconds from starting `line` to its end.
double StartToEnd(std::wstring line, HANDLE null) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = null;
  si.hStdOutput = null;
  si.hStdError = null;
  PROCESS_INFORMATION pi{};
  LARGE_INTEGER freq, start, end;
  QueryPerformanceFrequency(&freq);
  QueryPerformanceCounter(&start);
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
    std::fprintf(stderr, "start_bench: cannot start %ls\n", line.c_str());
    ExitProcess(1);
  }
  WaitForSingleObject(pi.hProcess, INFINITE);
  QueryPerformanceCounter(&end);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  if (code != 0) {
    std::fprintf(stderr, "start_bench: %ls exited %lu\n", line.c_str(), static_cast<unsigned long>(code));
    ExitProcess(1);
  }
  return static_cast<double>(end.QuadPart - start.QuadPart) * 1000.0 / static_cast<double>(freq.QuadPart);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The address that `module`'s export table gives `name` (no forwarder
// followed): the system's GetProcAddress, whatever the import slot holds.
FARPROC Exported(HMODULE module, const char* name) {
  const auto* base = reinterpret_cast<const unsigned char*>(module);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const auto* ex = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(
      base + nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT].VirtualAddress);
  const auto* names = reinterpret_cast<const DWORD*>(base + ex->AddressOfNames);
  const auto* functions = reinterpret_cast<const DWORD*>(base + ex->AddressOfFunctions);
  const auto* ordinals = reinterpret_cast<const WORD*>(base + ex->AddressOfNameOrdinals);
  for (DWORD i = 0; i < ex->NumberOfNames; ++i)
    if (std::strcmp(reinterpret_cast<const char*>(base + names[i]), name) == 0)
      return reinterpret_cast<FARPROC>(reinterpret_cast<std::uintptr_t>(base + functions[ordinals[i]]));
  return nullptr;
}

// Nanoseconds per lookup of `name` in `module` through `lookup`, best of 5.
double PerLookup(decltype(&GetProcAddress) lookup, HMODULE module, const char* name) {
  constexpr int kLookups = 200000;
  LARGE_INTEGER freq, start, end;
  QueryPerformanceFrequency(&freq);
  double best = 1e30;
  volatile std::uintptr_t sink = 0;
  for (int round = 0; round < 5; ++round) {
    QueryPerformanceCounter(&start);
    for (int i = 0; i < kLookups; ++i) sink = sink + reinterpret_cast<std::uintptr_t>(lookup(module, name));
    QueryPerformanceCounter(&end);
    best = std::min(best, static_cast<double>(end.QuadPart - start.QuadPart) * 1e9 /
                              static_cast<double>(freq.QuadPart) / kLookups);
  }
  return best;
}

// "NAME routed system" for served names of kernel32 and user32, and one
// that is not served: the import slot's GetProcAddress (the reach's route
// under run) beside kernel32's own export.
int Lookups() {
  const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll"), user32 = LoadLibraryW(L"user32.dll");
  const auto system =
      reinterpret_cast<decltype(&GetProcAddress)>(reinterpret_cast<void*>(Exported(kernel32, "GetProcAddress")));
  if (system == nullptr || user32 == nullptr) return 1;
  const struct {
    HMODULE module;
    const char* name;
  } cases[] = {{kernel32, "GetACP"}, {kernel32, "CompareStringA"}, {user32, "CharUpperA"}, {kernel32, "CloseHandle"}};
  for (const auto& c : cases)
    std::printf("%s %.1f %.1f\n", c.name, PerLookup(&GetProcAddress, c.module, c.name), PerLookup(system, c.module, c.name));
  return 0;
}

// The lines that `line` writes, as it ends.
std::string OutputOf(std::wstring line) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  if (!CreatePipe(&read, &write, &inherit, 0)) ExitProcess(1);
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = write;
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) ExitProcess(1);
  CloseHandle(write);
  std::string out;
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(read, buf, sizeof buf, &got, nullptr) && got != 0) out.append(buf, got);
  WaitForSingleObject(pi.hProcess, INFINITE);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  CloseHandle(read);
  return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wcscmp(argv[1], L"--launch") == 0) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::wstring line = std::wstring(L"\"") + argv[2] + L"\"";
    if (!CreateProcessW(argv[2], &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) return 1;
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    return static_cast<int>(code);
  }
  if (argc == 2 && std::wcscmp(argv[1], L"--lookups") == 0) return Lookups();
  if (argc != 3) {
    std::fprintf(stderr, "usage: start_bench.exe MIRELO.EXE HOST.EXE\n");
    return 2;
  }
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE null = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                  OPEN_EXISTING, 0, nullptr);
  const std::wstring host = std::wstring(L"\"") + argv[2] + L"\"";
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  const std::wstring launched = std::wstring(L"\"") + self + L"\" --launch " + host;
  const std::wstring mirelo = std::wstring(L"\"") + argv[1] + L"\"";
  const std::wstring run = mirelo + L" run --host-only " + host;
  constexpr int kRuns = 21;
  std::vector<double> direct, launcher, through_run;
  for (const std::wstring* line : {&host, &launched, &run}) StartToEnd(*line, null);  // the files into the cache
  for (int i = 0; i < kRuns; ++i) {
    direct.push_back(StartToEnd(host, null));
    launcher.push_back(StartToEnd(launched, null));
    through_run.push_back(StartToEnd(run, null));
  }
  const double a = Median(direct), l = Median(launcher), b = Median(through_run);
  std::printf("| host | alone ms | through a plain launcher ms | through run --host-only ms | run adds ms | run over the launcher ms | target |\n"
              "|---|---:|---:|---:|---:|---:|---|\n");
  const wchar_t* name = std::max(std::wcsrchr(argv[2], L'\\'), std::wcsrchr(argv[2], L'/'));
  std::printf("| %ls | %.1f | %.1f | %.1f | %.1f | %.1f | under 20 ms more: %s |\n", name != nullptr ? name + 1 : argv[2],
              a, l, b, b - a, b - l, b - a < 20.0 ? "met" : "missed");

  // The reach: run beside run --host-only, for the host alone and for the
  // host started by the launcher, which run then follows.
  const std::wstring reached = mirelo + L" run " + host;
  const std::wstring parent_only = mirelo + L" run --host-only " + launched;
  const std::wstring parent_and_child = mirelo + L" run " + launched;
  std::vector<double> only, reach, child_direct, child_reached;
  for (const std::wstring* line : {&reached, &parent_only, &parent_and_child}) StartToEnd(*line, null);
  for (int i = 0; i < kRuns; ++i) {
    only.push_back(StartToEnd(run, null));
    reach.push_back(StartToEnd(reached, null));
    child_direct.push_back(StartToEnd(parent_only, null));
    child_reached.push_back(StartToEnd(parent_and_child, null));
  }
  const double o = Median(only), r = Median(reach), cd = Median(child_direct), cr = Median(child_reached);
  const double child = (cr - cd) - (r - o);
  std::printf("\n| start | run --host-only ms | run ms | the reach adds ms | target |\n|---|---:|---:|---:|---|\n");
  std::printf("| the host | %.1f | %.1f | %.1f | under 20 ms more: %s |\n", o, r, r - o, r - o < 20.0 ? "met" : "missed");
  std::printf("| the launcher, starting the host | %.1f | %.1f | %.1f | |\n", cd, cr, cr - cd);
  std::printf("| of which the child | | | %.1f | under 20 ms more: %s |\n", child, child < 20.0 ? "met" : "missed");

  // GetProcAddress in a process that run started: the route beside the
  // system's function.
  const std::string lines = OutputOf(mirelo + L" run \"" + self + L"\" --lookups");
  std::printf("\n| GetProcAddress of | through the route ns | the system's ns | ratio | target |\n|---|---:|---:|---:|---|\n");
  char what[64];
  double routed = 0, system = 0;
  int used = 0;
  for (const char* at = lines.c_str(); std::sscanf(at, "%63s %lf %lf%n", what, &routed, &system, &used) == 3; at += used) {
    const bool served = std::strcmp(what, "CloseHandle") != 0;
    std::printf("| %s%s | %.1f | %.1f | %.2f | %s |\n", what, served ? "" : " (not served)", routed, system,
                routed / system, served ? (routed < 2 * system ? "under 2x: met" : "under 2x: missed") : "");
  }
  return 0;
}
