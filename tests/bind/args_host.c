/* A host for `mirelo run`: prints the language it is told, where its
   import table stands, and each argument as the C runtime gave it (UTF-16
   units in hexadecimal); copies standard input to standard output; exits
   with the number of its first argument. The folder it runs in and the
   variable RUN_HOST_TEST show what it inherited.

   usage: args_host.exe EXIT_CODE [ARGS...] */
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>
#include <windows.h>

int wmain(int argc, wchar_t **argv) {
  const unsigned char *base = (const unsigned char *)GetModuleHandleW(NULL);
  const IMAGE_NT_HEADERS32 *nt = (const IMAGE_NT_HEADERS32 *)(base + ((const IMAGE_DOS_HEADER *)base)->e_lfanew);
  char buf[4096];
  size_t n;
  int i;
  wchar_t cwd[MAX_PATH];
  const wchar_t *env = _wgetenv(L"RUN_HOST_TEST");
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  printf("lang %04x\n", (unsigned)GetUserDefaultLangID());
  printf("cwd %ls\nenv %ls\n", _wgetcwd(cwd, MAX_PATH) ? cwd : L"?", env ? env : L"(none)");
  printf("imports %08lx base %08lx size %08lx\n",
         (unsigned long)nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress,
         (unsigned long)(size_t)base, (unsigned long)nt->OptionalHeader.SizeOfImage);
  for (i = 1; i < argc; ++i) {
    const wchar_t *p;
    printf("arg");
    for (p = argv[i]; *p; ++p) printf(" %04x", (unsigned)*p);
    printf("\n");
  }
  fflush(stdout);
  while ((n = fread(buf, 1, sizeof buf, stdin)) > 0) fwrite(buf, 1, n, stdout);
  return argc > 1 ? (int)wcstoul(argv[1], NULL, 10) : 0;
}
