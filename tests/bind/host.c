/* A plain host of the system's text functions, as programs were built
   before mirelo: it imports them from KERNEL32 and USER32 and knows nothing
   of mirelo.dll. It prints one line per question, "name value", so that a
   test can tell which answers come from the system and which from
   mirelo.dll once the host is bound.

   Built four ways from this one file: with the C runtime by GNU ld
   (HOST_MAIN), without it by lld-link in the MSVC layout (HostEntry), and
   as a DLL (HOST_DLL, RunChecks) that a small program loads. */

#define API __declspec(dllimport) __stdcall

typedef unsigned short WCHAR_T;

API void *GetStdHandle(unsigned long which);
API int WriteFile(void *file, const void *data, unsigned long size, unsigned long *written, void *overlapped);
API void ExitProcess(unsigned int code);
API unsigned GetACP(void);
API unsigned short GetUserDefaultLangID(void);
API unsigned short GetSystemDefaultLangID(void);
API int GetLocaleInfoA(unsigned long locale, unsigned long item, char *buf, int size);
API int CompareStringA(unsigned long locale, unsigned long flags, const char *a, int na, const char *b, int nb);
API int MultiByteToWideChar(unsigned cp, unsigned long flags, const char *s, int n, WCHAR_T *d, int nd);
API int WideCharToMultiByte(unsigned cp, unsigned long flags, const WCHAR_T *s, int n, char *d, int nd,
                            const char *def, int *used);
API char *CharUpperA(char *s);
API char *CharLowerA(char *s);
API int IsCharAlphaA(char c);
API int CharToOemA(const char *s, char *d);

static void Put(const char *s, unsigned long n) {
  unsigned long written;
  WriteFile(GetStdHandle((unsigned long)-11), s, n, &written, 0);
}

static unsigned long Length(const char *s) {
  unsigned long n = 0;
  while (s[n] != 0) ++n;
  return n;
}

/* "name value\n" with the value in hexadecimal. */
static void Line(const char *name, unsigned long value) {
  char buf[12];
  int i = 0, shift;
  Put(name, Length(name));
  buf[i++] = ' ';
  for (shift = 28; shift >= 0; shift -= 4) buf[i++] = "0123456789abcdef"[(value >> shift) & 15];
  buf[i++] = '\n';
  Put(buf, (unsigned long)i);
}

/* "name" followed by the bytes of s in hexadecimal. */
static void Bytes(const char *name, const char *s, int n) {
  char buf[2];
  int i;
  Put(name, Length(name));
  for (i = 0; i < n; ++i) {
    Put(" ", 1);
    buf[0] = "0123456789abcdef"[(unsigned char)s[i] >> 4];
    buf[1] = "0123456789abcdef"[(unsigned char)s[i] & 15];
    Put(buf, 2);
  }
  Put("\n", 1);
}

#ifdef HOST_DLL
__declspec(dllexport) int __stdcall RunChecks(void);
#endif

/* The headers of this module as its loader mapped them, from the linker's
   symbol for the image base. */
extern const unsigned char __ImageBase[];

/* Directory 11 (bound imports) in memory: a bound file has it cleared, and
   so must a host bound in its memory, or a loader that trusts it takes the
   stale addresses for the new table's. */
static void BoundImportDirectory(void) {
  const unsigned char *nt = __ImageBase + *(const unsigned long *)(__ImageBase + 0x3C);
  const unsigned long *dir = (const unsigned long *)(nt + 24 + 96 + 8 * 11);
  Line("BoundImportDirectory", dir[0] | dir[1]);
}

int __stdcall RunChecks(void) {
  char buf[32];
  char upper[3] = {'\xB8', '\xE0', 0};
  char lower[3] = {'\xA8', '\xC0', 0};
  char oem[2] = {0, 0};
  WCHAR_T wide[4] = {0, 0, 0, 0};
  const WCHAR_T amacron[2] = {0x0101, 0};
  int used = 0, n;

  Line("GetUserDefaultLangID", GetUserDefaultLangID());
  Line("GetSystemDefaultLangID", GetSystemDefaultLangID());
  n = GetLocaleInfoA(0x0426, 0x0004, buf, sizeof buf); /* LOCALE_SNATIVELANGNAME */
  Bytes("GetLocaleInfoA", buf, n > 0 ? n : 0);
  Line("GetLocaleInfoA.user_default", (unsigned long)GetLocaleInfoA(0x0400, 0x0002, buf, sizeof buf));
  Line("CompareStringA", (unsigned long)CompareStringA(0x0426, 0, "\xC2", -1, "B", -1));
  n = MultiByteToWideChar(0, 0, "\xC2", -1, wide, 4);
  Line("MultiByteToWideChar", (unsigned long)n << 16 | wide[0]);
  n = WideCharToMultiByte(0, 0, amacron, -1, buf, sizeof buf, 0, &used);
  Bytes("WideCharToMultiByte", buf, n > 0 ? n : 0);
  Bytes("CharUpperA", CharUpperA(upper), 2);
  Bytes("CharLowerA", CharLowerA(lower), 2);
  Line("IsCharAlphaA", (unsigned long)IsCharAlphaA('\xB8'));
  CharToOemA("\xC0", oem);
  Bytes("CharToOemA", oem, 1);
  Line("GetACP", GetACP());
  BoundImportDirectory();
  return 0;
}

#if defined(HOST_MAIN)
int main(void) { return RunChecks(); }
#elif !defined(HOST_DLL)
void __stdcall HostEntry(void) { ExitProcess((unsigned)RunChecks()); }
#endif
