/* A host shaped as a packed program: its only imports are LoadLibraryA and
   GetProcAddress, and its entry point lies in a section whose memory is
   mostly space that the file does not hold (the stub of a packer unpacks
   there). It finds CharUpperA, IsCharAlphaA and ExitProcess at run time,
   where no import table names them, and exits with the byte that
   CharUpperA made of 0xB8 (a cedilla in code page 1252, a small letter in
   mirelo's case map; even in both), with its lowest bit set when
   IsCharAlphaA takes 0xB8 for a letter. */
#define API __declspec(dllimport) __stdcall

API void *LoadLibraryA(const char *name);
API void *GetProcAddress(void *module, const char *name);

typedef char *(__stdcall *Upper)(char *s);
typedef int(__stdcall *IsAlpha)(char c);
typedef void(__stdcall *Exit)(unsigned code);

/* Where a packer's stub would unpack: zero fill that /merge:.bss=.text puts
   at the end of .text, where the file holds none of it. Read, not written:
   .text stays read-only. (lld-link warns that its own merge of .bss into
   .data gives way.) */
static volatile char unpacked[0x10000];

void __stdcall HostEntry(void) {
  char s[2] = {(char)0xB8, 0};
  void *user32 = LoadLibraryA("user32.dll");
  Upper upper = (Upper)GetProcAddress(user32, "CharUpperA");
  IsAlpha is_alpha = (IsAlpha)GetProcAddress(user32, "IsCharAlphaA");
  Exit exit = (Exit)GetProcAddress(LoadLibraryA("kernel32.dll"), "ExitProcess");
  (void)unpacked[sizeof unpacked - 1]; /* the space is the host's */
  upper(s);
  exit((unsigned char)s[0] | (is_alpha((char)0xB8) ? 1u : 0u));
}
