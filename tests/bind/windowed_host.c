/* A windowed host (GUI subsystem, no console) for the launcher: writes the
   language it is told and each argument (UTF-16 units in hexadecimal) to
   the file named by its first argument (without one, to windowed_host.txt
   in its current folder, as when a shell verb starts it with none), and
   exits with the language's low byte, so that the exit code alone shows
   whether it was bound.

   usage: windowed_host.exe [OUT_FILE [ARGS...]] */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR line, int show) {
  const LANGID lang = GetUserDefaultLangID();
  FILE *out;
  int i;
  (void)instance;
  (void)previous;
  (void)line;
  (void)show;
  if ((out = _wfopen(__argc < 2 ? L"windowed_host.txt" : __wargv[1], L"w")) == NULL) return 1;
  fprintf(out, "lang %04x\n", (unsigned)lang);
  for (i = 2; i < __argc; ++i) {
    const wchar_t *p;
    fprintf(out, "arg");
    for (p = __wargv[i]; *p; ++p) fprintf(out, " %04x", (unsigned)*p);
    fprintf(out, "\n");
  }
  fclose(out);
  return lang & 0xFF;
}
