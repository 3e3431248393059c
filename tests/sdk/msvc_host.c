/* A host in the MSVC style: compiled for i686-pc-windows-msvc, linked by
   lld-link against mirelo.lib, with no C runtime at all. It calls a few
   exports through the public header and exits with the number of wrong
   answers. */
#include "mirelo.h"

__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);

void __stdcall HostEntry(void) {
  unsigned failures = 0;
  char buf[16];
  wchar_t wide[4];
  int used = 7;
  const wchar_t cyrillic[2] = {0x0430, 0};
  failures += GetUserDefaultLangID() != 0x0426;
  failures += GetANSICharset() != 186;
  failures += GetLocaleInfoA(0x0426, 0x0003, buf, 16) != 4 || buf[0] != 'L' || buf[2] != 'I';
  failures += CompareStringA(0, 0, "co-op", -1, "coop", -1) != 1;
  failures += MultiByteToWideChar(1257, 0, "\xE2", -1, wide, 4) != 2 || wide[0] != 0x0101;
  failures += WideCharToMultiByte(0, 0, cyrillic, -1, buf, 16, 0, &used) != 2 || buf[0] != '?' || used != -1;
  failures += IsCharUpperA((char)0xC0) != -1;
  ExitProcess(failures);
}
