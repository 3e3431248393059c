/* A host for `mirelo run` that starts another program, and the program it
   starts: each level prints the language it is told, then starts the next
   one and exits with its exit code.

   usage: reach_child.exe leaf CODE [FILE]   print (and write to FILE) the
                                             language, exit with CODE
          reach_child.exe A|W|suspended|shell|shellA|open|winexec PROGRAM [ARGS...]
   A and W start PROGRAM with CreateProcessA or CreateProcessW, suspended
   with CREATE_SUSPENDED (and tell whether it is still suspended a second
   later before resuming it), shell and shellA with ShellExecuteExW and
   ShellExecuteExA, open with ShellExecuteW and winexec with WinExec (the
   last two give no process to wait for). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>
#include <shellapi.h>

static wchar_t line[4096];

/* Arguments from `from` on, each quoted (none holds a quote). */
static const wchar_t *Join(int argc, wchar_t **argv, int from) {
  int i;
  line[0] = 0;
  for (i = from; i < argc; ++i) {
    if (i > from) wcscat(line, L" ");
    wcscat(line, L"\"");
    wcscat(line, argv[i]);
    wcscat(line, L"\"");
  }
  return line;
}

/* The caller's last error, as a failed start left it. */
static int CannotStart(void) {
  printf("cannot start: error %lu\n", (unsigned long)GetLastError());
  return 3;
}

static int Wait(HANDLE process) {
  DWORD code = 0;
  WaitForSingleObject(process, INFINITE);
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  printf("child %lu\n", (unsigned long)code);
  return (int)code;
}

int wmain(int argc, wchar_t **argv) {
  const wchar_t *mode = argc > 1 ? argv[1] : L"leaf";
  STARTUPINFOW si;
  PROCESS_INFORMATION pi;
  char narrow[4096];
  printf("lang %04x\n", (unsigned)GetUserDefaultLangID());
  fflush(stdout);
  if (wcscmp(mode, L"leaf") == 0) {
    if (argc > 3) {
      FILE *f = _wfopen(argv[3], L"w");
      if (f) fprintf(f, "lang %04x\n", (unsigned)GetUserDefaultLangID()), fclose(f);
    }
    return argc > 2 ? (int)wcstoul(argv[2], NULL, 10) : 0;
  }
  if (argc < 3) return 2;
  memset(&si, 0, sizeof si);
  si.cb = sizeof si;
  Join(argc, argv, 2);
  WideCharToMultiByte(CP_ACP, 0, line, -1, narrow, sizeof narrow, NULL, NULL);
  if (wcscmp(mode, L"A") == 0) {
    STARTUPINFOA sa;
    memset(&sa, 0, sizeof sa);
    sa.cb = sizeof sa;
    if (!CreateProcessA(NULL, narrow, NULL, NULL, TRUE, 0, NULL, NULL, &sa, &pi)) return CannotStart();
  } else if (wcscmp(mode, L"W") == 0 || wcscmp(mode, L"suspended") == 0) {
    const int suspended = wcscmp(mode, L"suspended") == 0;
    if (!CreateProcessW(NULL, line, NULL, NULL, TRUE, suspended ? CREATE_SUSPENDED : 0, NULL, NULL, &si, &pi))
      return CannotStart();
    if (suspended) {
      Sleep(1000);
      printf("suspended %d\n", WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT);
      fflush(stdout);
      ResumeThread(pi.hThread);
    }
  } else if (wcscmp(mode, L"shell") == 0) {
    SHELLEXECUTEINFOW sei;
    memset(&sei, 0, sizeof sei);
    sei.cbSize = sizeof sei;
    sei.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    sei.lpFile = argv[2];
    sei.lpParameters = Join(argc, argv, 3);
    sei.nShow = SW_HIDE;
    if (!ShellExecuteExW(&sei) || !sei.hProcess) return CannotStart();
    return Wait(sei.hProcess);
  } else if (wcscmp(mode, L"shellA") == 0) {
    SHELLEXECUTEINFOA sei;
    char file[MAX_PATH];
    WideCharToMultiByte(CP_ACP, 0, argv[2], -1, file, sizeof file, NULL, NULL);
    WideCharToMultiByte(CP_ACP, 0, Join(argc, argv, 3), -1, narrow, sizeof narrow, NULL, NULL);
    memset(&sei, 0, sizeof sei);
    sei.cbSize = sizeof sei;
    sei.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    sei.lpFile = file;
    sei.lpParameters = narrow;
    sei.nShow = SW_HIDE;
    if (!ShellExecuteExA(&sei) || !sei.hProcess) return CannotStart();
    return Wait(sei.hProcess);
  } else if (wcscmp(mode, L"open") == 0) {
    const wchar_t *file = argv[2];
    return (INT_PTR)ShellExecuteW(NULL, L"open", file, Join(argc, argv, 3), NULL, SW_HIDE) > 32 ? 0 : CannotStart();
  } else if (wcscmp(mode, L"winexec") == 0) {
    return WinExec(narrow, SW_HIDE) > 31 ? 0 : CannotStart();
  } else {
    return 2;
  }
  CloseHandle(pi.hThread);
  return Wait(pi.hProcess);
}
