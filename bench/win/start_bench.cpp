// The start-up cost of `mirelo.exe run`: a host started directly against
// the same host started through run, which starts it suspended, binds it
// in its memory and resumes it; and the host started through a plain
// launcher (this program, which starts it and waits), which shows what of
// the difference is one more process and what is run's own work. Each
// start runs to its end with its output discarded; the kinds alternate,
// and each gets the median of its runs.
//   start_bench.exe MIRELO.EXE HOST.EXE
//   start_bench.exe --launch HOST.EXE     (the plain launcher)
#include <windows.h>

#include <algorithm>
#include <cstdio>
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
  const std::wstring run = std::wstring(L"\"") + argv[1] + L"\" run " + host;
  constexpr int kRuns = 21;
  std::vector<double> direct, launcher, through_run;
  for (const std::wstring* line : {&host, &launched, &run}) StartToEnd(*line, null);  // the files into the cache
  for (int i = 0; i < kRuns; ++i) {
    direct.push_back(StartToEnd(host, null));
    launcher.push_back(StartToEnd(launched, null));
    through_run.push_back(StartToEnd(run, null));
  }
  const double a = Median(direct), l = Median(launcher), b = Median(through_run);
  std::printf("| host | alone ms | through a plain launcher ms | through run ms | run adds ms | run over the launcher ms | target |\n"
              "|---|---:|---:|---:|---:|---:|---|\n");
  const wchar_t* name = std::max(std::wcsrchr(argv[2], L'\\'), std::wcsrchr(argv[2], L'/'));
  std::printf("| %ls | %.1f | %.1f | %.1f | %.1f | %.1f | under 20 ms more: %s |\n", name != nullptr ? name + 1 : argv[2],
              a, l, b, b - a, b - l, b - a < 20.0 ? "met" : "missed");
  return 0;
}
