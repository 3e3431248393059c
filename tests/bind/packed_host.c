/* A host shaped as a packed program: its only imports are LoadLibraryA,
   GetProcAddress and ExitProcess; it finds CharUpperA at run time, where
   no import table names it. Exits with the byte that CharUpperA made of
   0xB8 (a cedilla in code page 1252, a small letter in mirelo's case map). */
#define API __declspec(dllimport) __stdcall

API void *LoadLibraryA(const char *name);
API void *GetProcAddress(void *module, const char *name);
API void ExitProcess(unsigned code);

typedef char *(__stdcall *Upper)(char *s);

void __stdcall HostEntry(void) {
  char s[2] = {(char)0xB8, 0};
  Upper upper = (Upper)GetProcAddress(LoadLibraryA("user32.dll"), "CharUpperA");
  upper(s);
  ExitProcess((unsigned char)s[0]);
}
