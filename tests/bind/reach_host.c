/* A host for `mirelo run` that does its work beyond its own imports: in
   its load-time DLL (reach_lib.dll), in plugins it loads with LoadLibraryA
   and LoadLibraryExW and their dependency, and through GetProcAddress. Each line is "name answer | system": the
   answer as the host's code gets it, then the system's own answer to the
   same call in the same process, through the function that kernel32's or
   user32's export table names (walked here, so that no lookup is asked).
   msvcrt's strcoll is held to CompareStringA as the system answers it.
   "system.routed" counts the import slots of system modules (kernel32,
   msvcrt, user32, shell32, advapi32, shlwapi) that point into mirelo's
   DLLs, "system.served" those that hold a served function of the system,
   and each "system.reach DLL NAME" is a slot of theirs that points into
   the reach DLL. "ordinal.number" is the ordinal of kernel32's GetACP. */
#include <locale.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "reach_exports.h"

__declspec(dllimport) int Probe(int which); /* reach_lib.dll */

typedef int (*ProbeFn)(int);
typedef int(__stdcall *CompareFn)(LCID, DWORD, const char *, int, const char *, int);
typedef int(__stdcall *LocaleFn)(LCID, LCTYPE, char *, int);
typedef UINT(__stdcall *NoArgs)(void);
typedef char *(__stdcall *CaseFn)(char *);

static CompareFn sys_compare;
static LocaleFn sys_locale;
static NoArgs sys_acp;

/* What probe.c's Probe(which) is, asked of the system. */
static int SystemProbe(int which) {
  char cp[8];
  int n, i, v = 0;
  switch (which) {
    case 0:
      return sys_compare(LOCALE_USER_DEFAULT, 0, "\xc2", 1, "b", 1);
    case 1:
      n = sys_locale(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE, cp, sizeof cp);
      for (i = 0; i < n && cp[i] >= '0' && cp[i] <= '9'; ++i) v = v * 10 + cp[i] - '0';
      return v;
    default:
      return (int)sys_acp();
  }
}

static void Line(const char *module, const char *what, long answer, long system) {
  printf("%s.%s %ld | %ld\n", module, what, answer, system);
}

static void Probes(const char *module, ProbeFn probe) {
  static const char *const what[] = {"CompareStringA", "GetLocaleInfoA", "GetACP"};
  int w;
  if (!probe) {
    printf("%s.missing\n", module);
    return;
  }
  for (w = 0; w < 3; ++w) Line(module, what[w], probe(w), SystemProbe(w));
}

/* The host's own imports, asked as a DLL's are. */
static int HostProbe(int which) {
  char cp[8];
  int n, i, v = 0;
  switch (which) {
    case 0:
      return CompareStringA(LOCALE_USER_DEFAULT, 0, "\xc2", 1, "b", 1);
    case 1:
      n = GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE, cp, sizeof cp);
      for (i = 0; i < n && cp[i] >= '0' && cp[i] <= '9'; ++i) v = v * 10 + cp[i] - '0';
      return v;
    default:
      return (int)GetACP();
  }
}

static int Inside(DWORD at, const char *dll) {
  const unsigned char *base = (const unsigned char *)GetModuleHandleA(dll);
  const IMAGE_NT_HEADERS32 *nt;
  if (!base) return 0;
  nt = (const IMAGE_NT_HEADERS32 *)(base + ((const IMAGE_DOS_HEADER *)base)->e_lfanew);
  return at >= (DWORD)base && at < (DWORD)base + nt->OptionalHeader.SizeOfImage;
}

/* Import slots of a system module that point into mirelo.dll or its
   bridge, those that hold one of the system's served functions, and
   those that point into the reach DLL, each named. */
static void SystemSlots(const char *dll, void *const *served, int served_count, int *routed, int *kept) {
  const unsigned char *base = (const unsigned char *)GetModuleHandleA(dll);
  const IMAGE_NT_HEADERS32 *nt = (const IMAGE_NT_HEADERS32 *)(base + ((const IMAGE_DOS_HEADER *)base)->e_lfanew);
  const IMAGE_IMPORT_DESCRIPTOR *d = (const IMAGE_IMPORT_DESCRIPTOR *)(
      base + nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress);
  if (!nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress) return;
  for (; d->Name || d->FirstThunk; ++d) {
    const DWORD *slot = (const DWORD *)(base + d->FirstThunk);
    const DWORD *lookup = d->OriginalFirstThunk ? (const DWORD *)(base + d->OriginalFirstThunk) : NULL;
    for (; *slot; ++slot, lookup = lookup ? lookup + 1 : NULL) {
      int k;
      *routed += Inside(*slot, "mirelo.dll") + Inside(*slot, "mirelo-bridge.dll");
      for (k = 0; k < served_count; ++k) *kept += served[k] && *slot == (DWORD)served[k];
      if (Inside(*slot, "mirelo-reach.dll"))
        printf("system.reach %s %s\n", dll,
               lookup && !(*lookup & IMAGE_ORDINAL_FLAG32) ? (const char *)base + *lookup + 2 : "?");
    }
  }
}

int main(void) {
  HMODULE kernel32 = GetModuleHandleA("kernel32.dll"), user32 = LoadLibraryA("user32.dll");
  HMODULE plugin, plugin_ex;
  char upper[2] = {(char)0xB8, 0}, sys_upper[2] = {(char)0xB8, 0};
  void *served[3];
  int routed = 0, kept = 0;
  FARPROC by_ordinal;
  sys_compare = (CompareFn)Exported("kernel32.dll", "CompareStringA");
  sys_locale = (LocaleFn)Exported("kernel32.dll", "GetLocaleInfoA");
  sys_acp = (NoArgs)Exported("kernel32.dll", "GetACP");

  Probes("host", HostProbe);
  Probes("lib", Probe);
  Line("lib", "attach", Probe(3), SystemProbe(0));
  plugin = LoadLibraryA("reach_plugin.dll");
  Probes("plugin", plugin ? (ProbeFn)GetProcAddress(plugin, "Probe") : NULL);
  if (plugin) Line("dep", "CompareStringA", ((ProbeFn)GetProcAddress(plugin, "Probe"))(4), SystemProbe(0));
  plugin_ex = LoadLibraryExW(L"reach_plugin_ex.dll", NULL, 0);
  Probes("plugin_ex", plugin_ex ? (ProbeFn)GetProcAddress(plugin_ex, "Probe") : NULL);

  /* Run-time lookups: by name, of kernel32 and of user32; by ordinal. */
  Line("lookup", "GetACP", (long)((NoArgs)GetProcAddress(kernel32, "GetACP"))(), (long)sys_acp());
  ((CaseFn)GetProcAddress(user32, "CharUpperA"))(upper);
  ((CaseFn)Exported("user32.dll", "CharUpperA"))(sys_upper);
  Line("lookup", "CharUpperA", (unsigned char)upper[0], (unsigned char)sys_upper[0]);
  /* A served name that the module does not export: the system's answer
     (null), not mirelo's function. */
  Line("elsewhere", "CharUpperA", (long)(DWORD)GetProcAddress(kernel32, "CharUpperA"),
       (long)(DWORD)Exported("kernel32.dll", "CharUpperA"));
  by_ordinal = GetProcAddress(kernel32, MAKEINTRESOURCEA(OrdinalOf("kernel32.dll", "GetACP")));
  Line("ordinal", "GetACP", (long)(DWORD)by_ordinal, (long)(DWORD)sys_acp);
  printf("ordinal.number %u\n", (unsigned)OrdinalOf("kernel32.dll", "GetACP"));

  /* The same call made through a system module: msvcrt's strcoll asks
     its own import of CompareStringA, which stays the system's. */
  setlocale(LC_COLLATE, "English_United States.1252");
  Line("msvcrt", "strcoll", strcoll("\xc2", "b"), sys_compare(0x0409, 0, "\xc2", -1, "b", -1) - 2);

  served[0] = (void *)sys_compare;
  served[1] = (void *)sys_locale;
  served[2] = (void *)sys_acp;
  {
    static const char *const system[] = {"kernel32.dll", "msvcrt.dll", "user32.dll",
                                         "shell32.dll",  "advapi32.dll", "shlwapi.dll"};
    int i;
    for (i = 0; i < 6; ++i)
      if (LoadLibraryA(system[i])) SystemSlots(system[i], served, 3, &routed, &kept);
  }
  printf("system.routed %d | 0\nsystem.served %d\n", routed, kept);
  return 0;
}
