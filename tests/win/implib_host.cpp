// A host bound to mirelo.dll at link time through its import library, the
// way a legacy program is: no LoadLibrary, no GetProcAddress, no system
// header. Every export is declared with its stdcall argument list, so a
// wrong argument size in the import library fails the link; each call's
// answer shows that the name reached mirelo.dll and not the system.
#include <cstdio>
#include <cstring>

extern "C" {
#define IMPORT __declspec(dllimport)
#define STDCALL __stdcall
IMPORT int STDCALL MultiByteToWideChar(unsigned, unsigned, const char*, int, wchar_t*, int);
IMPORT int STDCALL WideCharToMultiByte(unsigned, unsigned, const wchar_t*, int, char*, int, const char*, int*);
IMPORT unsigned STDCALL GetANSICharset(void);
IMPORT int STDCALL OemToCharBuffA(const char*, char*, int);
IMPORT int STDCALL OemToCharA(const char*, char*);
IMPORT int STDCALL IsCharUpperA(int);
IMPORT int STDCALL IsCharLowerA(int);
IMPORT int STDCALL IsCharAlphaA(int);
IMPORT unsigned short STDCALL GetUserDefaultLangID(void);
IMPORT unsigned short STDCALL GetSystemDefaultLangID(void);
IMPORT int STDCALL GetLocaleInfoA(unsigned, unsigned, char*, int);
IMPORT int STDCALL CompareStringA(unsigned, unsigned, const char*, int, const char*, int);
IMPORT int STDCALL CharUpperBuffA(char*, int);
IMPORT char* STDCALL CharUpperA(char*);
IMPORT int STDCALL CharToOemBuffA(const char*, char*, int);
IMPORT int STDCALL CharToOemA(const char*, char*);
IMPORT int STDCALL CharLowerBuffA(char*, int);
IMPORT char* STDCALL CharLowerA(char*);
}

namespace {

int failures = 0;

void Check(bool ok, const char* what) {
  std::printf("%-24s %s\n", what, ok ? "ok" : "MISMATCH");
  if (!ok) ++failures;
}

}  // namespace

int main() {
  Check(GetUserDefaultLangID() == 0x0426, "GetUserDefaultLangID");
  Check(GetSystemDefaultLangID() == 0x0426, "GetSystemDefaultLangID");
  Check(GetANSICharset() == 186, "GetANSICharset");

  char buf[16] = {};
  // LOCALE_USER_DEFAULT is refused by the module, answered by the system.
  Check(GetLocaleInfoA(0x0400, 2, buf, 16) == 0 && GetLocaleInfoA(0x0426, 2, buf, 16) == 8 &&
            std::strcmp(buf, "Latvian") == 0,
        "GetLocaleInfoA");

  wchar_t wide[4] = {};
  Check(MultiByteToWideChar(1257, 0, "\xE2", -1, wide, 4) == 2 && wide[0] == 0x0101, "MultiByteToWideChar");
  int used = 7;
  const wchar_t cyrillic[] = {0x0430, 0};
  Check(WideCharToMultiByte(0, 0, cyrillic, -1, buf, 16, nullptr, &used) == 2 && buf[0] == '?' && used == -1,
        "WideCharToMultiByte");

  Check(IsCharUpperA(0xC0) == -1 && IsCharLowerA(0xE0) == -1 && IsCharAlphaA(0xFF) == -1, "IsChar*A");
  Check(CompareStringA(0, 0, "co-op", -1, "coop", -1) == 1, "CompareStringA");

  char text[] = "ab\xE0";
  Check(CharUpperBuffA(text, 3) == 3 && std::strcmp(text, "AB\xC0") == 0, "CharUpperBuffA");
  Check(CharLowerA(text) == text && std::strcmp(text, "ab\xE0") == 0, "CharLowerA");
  Check(CharUpperA(text) == text && std::strcmp(text, "AB\xC0") == 0, "CharUpperA");
  Check(CharLowerBuffA(text, 1) == 1 && text[0] == 'a', "CharLowerBuffA");

  char oem[4] = {};
  char ansi[4] = {};
  Check(CharToOemA("\xC0\xE0", oem) == -1 && std::strcmp(oem, "\x80\xA0") == 0, "CharToOemA");
  Check(OemToCharA(oem, ansi) == -1 && std::strcmp(ansi, "\xC0\xE0") == 0, "OemToCharA");
  Check(CharToOemBuffA("\xB8", oem, 1) == -1 && oem[0] == '\xF1', "CharToOemBuffA");
  Check(OemToCharBuffA("\xF1", ansi, 1) == -1 && ansi[0] == '\xB8', "OemToCharBuffA");

  return failures == 0 ? 0 : 1;
}
