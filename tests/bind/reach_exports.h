/* The system's own functions, found in a module's export table as the
   loader reads it (walked here, so that no lookup is asked): the test
   hosts' oracle of the system's answer in the same process. */
#ifndef REACH_EXPORTS_H
#define REACH_EXPORTS_H

#include <string.h>
#include <windows.h>

/* The address that a module's export table gives `name`, forwarders
   followed. */
static inline void *Exported(const char *dll, const char *name) {
  const unsigned char *base = (const unsigned char *)GetModuleHandleA(dll);
  const IMAGE_NT_HEADERS32 *nt;
  const IMAGE_DATA_DIRECTORY *dir;
  const IMAGE_EXPORT_DIRECTORY *ex;
  const DWORD *names, *functions;
  const WORD *ordinals;
  DWORD i;
  if (!base) return NULL;
  nt = (const IMAGE_NT_HEADERS32 *)(base + ((const IMAGE_DOS_HEADER *)base)->e_lfanew);
  dir = &nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  ex = (const IMAGE_EXPORT_DIRECTORY *)(base + dir->VirtualAddress);
  names = (const DWORD *)(base + ex->AddressOfNames);
  functions = (const DWORD *)(base + ex->AddressOfFunctions);
  ordinals = (const WORD *)(base + ex->AddressOfNameOrdinals);
  for (i = 0; i < ex->NumberOfNames; ++i) {
    DWORD rva;
    if (strcmp((const char *)base + names[i], name) != 0) continue;
    rva = functions[ordinals[i]];
    if (rva >= dir->VirtualAddress && rva < dir->VirtualAddress + dir->Size) {
      /* "DLL.Name" */
      char to[128];
      const char *f = (const char *)base + rva, *dot = strchr(f, '.');
      if (!dot || dot - f > 100) return NULL;
      memcpy(to, f, (size_t)(dot - f));
      strcpy(to + (dot - f), ".dll");
      return Exported(to, dot + 1);
    }
    return (void *)(base + rva);
  }
  return NULL;
}

/* The ordinal under which `dll` exports `name`. */
static inline WORD OrdinalOf(const char *dll, const char *name) {
  const unsigned char *base = (const unsigned char *)GetModuleHandleA(dll);
  const IMAGE_NT_HEADERS32 *nt = (const IMAGE_NT_HEADERS32 *)(base + ((const IMAGE_DOS_HEADER *)base)->e_lfanew);
  const IMAGE_EXPORT_DIRECTORY *ex = (const IMAGE_EXPORT_DIRECTORY *)(
      base + nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT].VirtualAddress);
  const DWORD *names = (const DWORD *)(base + ex->AddressOfNames);
  const WORD *ordinals = (const WORD *)(base + ex->AddressOfNameOrdinals);
  DWORD i;
  for (i = 0; i < ex->NumberOfNames; ++i)
    if (strcmp((const char *)base + names[i], name) == 0) return (WORD)(ex->Base + ordinals[i]);
  return 0;
}

#endif
