// A host bound to mirelo.dll at link time through its import library, the
// way a legacy program is: no LoadLibrary, no GetProcAddress, no system
// header. It checks the identity answers and exits non-zero on a mismatch.
#include <cstdio>

extern "C" {
__declspec(dllimport) unsigned short __stdcall GetUserDefaultLangID(void);
__declspec(dllimport) unsigned short __stdcall GetSystemDefaultLangID(void);
__declspec(dllimport) unsigned int __stdcall GetANSICharset(void);
}

int main() {
  unsigned user = GetUserDefaultLangID();
  unsigned system = GetSystemDefaultLangID();
  unsigned charset = GetANSICharset();
  std::printf("GetUserDefaultLangID   0x%04X\nGetSystemDefaultLangID 0x%04X\nGetANSICharset         %u\n", user,
              system, charset);
  bool ok = user == 0x0426 && system == 0x0426 && charset == 186;
  std::puts(ok ? "identity answers: as expected" : "identity answers: MISMATCH");
  return ok ? 0 : 1;
}
