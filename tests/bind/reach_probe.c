/* A DLL of a host started through `mirelo run`: Probe(which) answers one
   served call through the DLL's own imports. Built as the host's
   load-time DLL (PROBE_AT_ATTACH: one answer taken in DllMain), as
   plugins that the host loads, and as a plugin's own dependency
   (PROBE_NAME=DepProbe, which a plugin built with PROBE_USES_DEP imports). */
#include <windows.h>

#ifndef PROBE_NAME
#define PROBE_NAME Probe
#endif

#ifdef PROBE_USES_DEP
__declspec(dllimport) int DepProbe(int which);
#endif

static int at_attach = -1;

/* 0: CompareStringA of 0xC2 and "b"; 1: the ANSI code page that
   GetLocaleInfoA gives the user's locale; 2: GetACP; 3: probe 0 as it was
   answered in DllMain (-1 when not taken there); 4: the dependency's
   probe 0. */
__declspec(dllexport) int PROBE_NAME(int which) {
  char cp[8];
  int n, i;
  switch (which) {
    case 0:
      return CompareStringA(LOCALE_USER_DEFAULT, 0, "\xc2", 1, "b", 1);
    case 1:
      n = GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE, cp, sizeof cp);
      for (i = 0, which = 0; i < n && cp[i] >= '0' && cp[i] <= '9'; ++i) which = which * 10 + cp[i] - '0';
      return which;
    case 2:
      return (int)GetACP();
    case 3:
      return at_attach;
#ifdef PROBE_USES_DEP
    case 4:
      return DepProbe(0);
#endif
    default:
      return -2;
  }
}

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, void *reserved) {
  (void)self;
  (void)reserved;
#ifdef PROBE_AT_ATTACH
  if (reason == DLL_PROCESS_ATTACH) at_attach = PROBE_NAME(0);
#else
  (void)reason;
#endif
  return TRUE;
}
