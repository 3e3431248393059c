// Demo host: loads mirelo.dll with LoadLibraryA, binds its exports with
// GetProcAddress and prints, family by family, what a host sees.
#include <windows.h>

#include <cstdio>

namespace {

HMODULE g_module;

template <typename Fn>
Fn Bind(const char* name) {
  FARPROC p = GetProcAddress(g_module, name);
  if (p == nullptr) {
    std::fprintf(stderr, "mirelo.dll has no export %s\n", name);
    std::exit(1);
  }
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(p));
}

void ShowIdentity() {
  auto user = Bind<WORD(WINAPI*)()>("GetUserDefaultLangID");
  auto system = Bind<WORD(WINAPI*)()>("GetSystemDefaultLangID");
  auto charset = Bind<UINT(WINAPI*)()>("GetANSICharset");
  std::printf("Identity\n");
  std::printf("  GetUserDefaultLangID    0x%04X   (the system itself says 0x%04X)\n", user(),
              ::GetUserDefaultLangID());
  std::printf("  GetSystemDefaultLangID  0x%04X\n", system());
  std::printf("  GetANSICharset          %u\n", charset());
}

}  // namespace

int main() {
  g_module = LoadLibraryA("mirelo.dll");
  if (g_module == nullptr) {
    std::fprintf(stderr, "cannot load mirelo.dll (error %lu)\n", GetLastError());
    return 1;
  }
  ShowIdentity();
  FreeLibrary(g_module);
  return 0;
}
