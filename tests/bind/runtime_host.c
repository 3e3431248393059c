/* A host that calls the system's text functions as real runtimes do: a
   console program converts its output with CP_OEMCP, reads UTF-8 with
   CP_UTF8, converts with the number GetACP() returned and with CP_ACP; a
   Delphi-style start-up reads GetThreadLocale() and asks GetLocaleInfoA
   for that locale, for the user's default, without user overrides and as
   numbers; a Unicode host reads GetLocaleInfoW.

   Each line is "name answer | system": the answer through the host's own
   imports (the system's, or mirelo's once bound), then the system's own
   answer to the same call in the same process, through the functions that
   GetProcAddress finds in kernel32. A value is "result: bytes" in
   hexadecimal. */

#define API __declspec(dllimport) __stdcall

typedef unsigned short WCHAR_T;
typedef int(__stdcall *MbToWide)(unsigned, unsigned long, const char *, int, WCHAR_T *, int);
typedef int(__stdcall *WideToMb)(unsigned, unsigned long, const WCHAR_T *, int, char *, int, const char *, int *);
typedef int(__stdcall *LocaleA)(unsigned long, unsigned long, char *, int);
typedef int(__stdcall *LocaleW)(unsigned long, unsigned long, WCHAR_T *, int);
typedef unsigned long(__stdcall *NoArgs)(void);

API void *GetStdHandle(unsigned long which);
API int WriteFile(void *file, const void *data, unsigned long size, unsigned long *written, void *overlapped);
API void *GetModuleHandleA(const char *name);
API void *GetProcAddress(void *module, const char *name);
API unsigned GetACP(void);
API unsigned long GetThreadLocale(void);
API unsigned long GetUserDefaultLCID(void);
API int GetLocaleInfoA(unsigned long locale, unsigned long item, char *buf, int size);
API int GetLocaleInfoW(unsigned long locale, unsigned long item, WCHAR_T *buf, int size);
API int MultiByteToWideChar(unsigned cp, unsigned long flags, const char *s, int n, WCHAR_T *d, int nd);
API int WideCharToMultiByte(unsigned cp, unsigned long flags, const WCHAR_T *s, int n, char *d, int nd,
                            const char *def, int *used);

static char line[512];
static int at;

static void Text(const char *s) {
  while (*s) line[at++] = *s++;
}

static void Hex(unsigned long v, int digits) {
  while (digits-- > 0) line[at++] = "0123456789abcdef"[(v >> (4 * digits)) & 15];
}

/* "result: b0 b1 ..." for a result and the bytes it gave. */
static void Value(int result, const void *data, int bytes) {
  const unsigned char *p = (const unsigned char *)data;
  int i;
  Hex((unsigned long)result, 8);
  Text(":");
  for (i = 0; i < bytes; ++i) {
    Text(" ");
    Hex(p[i], 2);
  }
}

static void Begin(const char *name) {
  at = 0;
  Text(name);
  Text(" ");
}

static void End(void) {
  unsigned long written;
  line[at++] = '\n';
  WriteFile(GetStdHandle((unsigned long)-11), line, (unsigned long)at, &written, 0);
}

static MbToWide sys_mb;
static WideToMb sys_wide;
static LocaleA sys_locale_a;
static LocaleW sys_locale_w;

static int Units(int result) { return result > 0 ? 2 * result : 0; }

static void ToWide(const char *name, unsigned cp, const char *s, int n) {
  WCHAR_T a[32], b[32];
  int r;
  Begin(name);
  r = MultiByteToWideChar(cp, 0, s, n, a, 32);
  Value(r, a, Units(r));
  Text(" | ");
  r = sys_mb(cp, 0, s, n, b, 32);
  Value(r, b, Units(r));
  End();
}

static void ToBytes(const char *name, unsigned cp, const WCHAR_T *w, int n) {
  char a[32], b[32];
  int r;
  Begin(name);
  r = WideCharToMultiByte(cp, 0, w, n, a, 32, 0, 0);
  Value(r, a, r > 0 ? r : 0);
  Text(" | ");
  r = sys_wide(cp, 0, w, n, b, 32, 0, 0);
  Value(r, b, r > 0 ? r : 0);
  End();
}

/* The system's answer is asked for `system_locale`: Latvian where the
   host's call asks a default locale, so that the two can agree. */
static void LocaleText(const char *name, unsigned long locale, unsigned long item, unsigned long system_locale) {
  char a[64], b[64];
  int r;
  Begin(name);
  r = GetLocaleInfoA(locale, item, a, 64);
  Value(r, a, (item & 0x20000000) ? (r > 0 ? 4 : 0) : (r > 0 ? r : 0));
  Text(" | ");
  r = sys_locale_a(system_locale, item, b, 64);
  Value(r, b, (item & 0x20000000) ? (r > 0 ? 4 : 0) : (r > 0 ? r : 0));
  End();
}

static void LocaleWide(const char *name, unsigned long locale, unsigned long item) {
  WCHAR_T a[64], b[64];
  int r;
  Begin(name);
  r = GetLocaleInfoW(locale, item, a, 64);
  Value(r, a, Units(r));
  Text(" | ");
  r = sys_locale_w(locale, item, b, 64);
  Value(r, b, Units(r));
  End();
}

static void Number(const char *name, unsigned long v, unsigned long system) {
  Begin(name);
  Hex(v, 8);
  Text(" | ");
  Hex(system, 8);
  End();
}

int main(void) {
  void *kernel32 = GetModuleHandleA("kernel32.dll");
  const WCHAR_T amacron[] = {0x0100, 0x0101, 'a', 0};
  unsigned acp;
  unsigned long lcid;
  sys_mb = (MbToWide)GetProcAddress(kernel32, "MultiByteToWideChar");
  sys_wide = (WideToMb)GetProcAddress(kernel32, "WideCharToMultiByte");
  sys_locale_a = (LocaleA)GetProcAddress(kernel32, "GetLocaleInfoA");
  sys_locale_w = (LocaleW)GetProcAddress(kernel32, "GetLocaleInfoW");

  /* The console program. */
  acp = GetACP();
  Number("GetACP", acp, ((NoArgs)GetProcAddress(kernel32, "GetACP"))());
  ToWide("oem.to_wide", 1, "\x80\x8e\xa0 a", 5);
  ToBytes("oem.to_bytes", 1, amacron, 3);
  ToWide("utf8.to_wide", 65001, "R\xc4\xab" "ga", 5);
  ToBytes("utf8.to_bytes", 65001, amacron, 3);
  ToWide("acp_number.to_wide", acp, "\xe2\xc2 a", 4);
  ToWide("acp.to_wide", 0, "\xe2\xc2 a", 4);
  ToWide("cp1252.to_wide", 1252, "\xe2\xc2 a", 4);

  /* The Delphi-style start-up. */
  lcid = GetThreadLocale();
  Number("GetThreadLocale", lcid, ((NoArgs)GetProcAddress(kernel32, "GetThreadLocale"))());
  Number("GetUserDefaultLCID", GetUserDefaultLCID(), ((NoArgs)GetProcAddress(kernel32, "GetUserDefaultLCID"))());
  LocaleText("thread.SDECIMAL", lcid, 0x000E, lcid);
  LocaleText("thread.SSHORTDATE", lcid, 0x001F, lcid);
  LocaleText("thread.SDAYNAME1", lcid, 0x002A, lcid);
  LocaleText("user_default.SDECIMAL", 0x0400, 0x000E, 0x0426);
  LocaleText("no_override.SDECIMAL", 0x0426, 0x8000000E, 0x0426);
  LocaleText("number.IDIGITS", 0x0426, 0x20000011, 0x0426);
  LocaleText("number.ILANGUAGE", 0x0426, 0x20000001, 0x0426);
  LocaleText("number.user_default.IMEASURE", 0x0400, 0x2000000D, 0x0426);
  LocaleText("english.SDECIMAL", 0x0409, 0x000E, 0x0409);

  /* The Unicode host. */
  LocaleWide("wide.SNATIVELANGNAME", 0x0426, 0x0004);
  LocaleWide("wide.english.SLANGUAGE", 0x0409, 0x0002);
  return 0;
}
