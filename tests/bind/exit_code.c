/* Runs the rest of its command line as it stands and prints the exit code
   of what it ran in full (a Linux exit status keeps 8 bits of it).

   usage: exit_code.exe PROGRAM [ARGS...] */
#include <stdio.h>
#include <windows.h>

int main(void) {
  wchar_t *line = GetCommandLineW();
  STARTUPINFOW si;
  PROCESS_INFORMATION pi;
  DWORD code = 0;
  ZeroMemory(&si, sizeof si);
  si.cb = sizeof si;
  /* Past this program's own name, which the C runtime takes up to a
     closing quote or a blank. */
  if (*line == L'"') {
    ++line;
    while (*line && *line != L'"') ++line;
    if (*line) ++line;
  } else {
    while (*line && *line != L' ' && *line != L'\t') ++line;
  }
  while (*line == L' ' || *line == L'\t') ++line;
  if (!CreateProcessW(NULL, line, NULL, NULL, TRUE, 0, NULL, NULL, &si, &pi)) {
    fprintf(stderr, "exit_code: cannot start %ls: error %lu\n", line, (unsigned long)GetLastError());
    return 2;
  }
  WaitForSingleObject(pi.hProcess, INFINITE);
  GetExitCodeProcess(pi.hProcess, &code);
  printf("%lu\n", (unsigned long)code);
  return 0;
}
