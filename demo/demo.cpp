// Demo host: loads mirelo.dll with LoadLibraryA, binds its exports with
// GetProcAddress and prints, family by family, what a host sees.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "utf8_write.h"

namespace {

// Set by main before the first Show function runs and read by Bind, so no export can be looked up
// earlier. Function pointers taken from it, the static one in Show included, are dead once main
// calls FreeLibrary.
HMODULE g_module;

// Fn must spell out the export's exact signature and WINAPI: nothing checks it, and on 32-bit x86
// a wrong calling convention unbalances the stack. A missing export ends the process, so callers
// use the result without a null test.
template <typename Fn>
Fn Bind(const char* name) {
  FARPROC p = GetProcAddress(g_module, name);
  if (p == nullptr) {
    std::fprintf(stderr, "mirelo.dll has no export %s\n", name);
    std::exit(1);
  }
  // The step through void* avoids GCC's warning about casting between unrelated function pointer
  // types.
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(p));
}

void ShowIdentity() {
  auto user = Bind<WORD(WINAPI*)()>("GetUserDefaultLangID");
  auto system = Bind<WORD(WINAPI*)()>("GetSystemDefaultLangID");
  auto charset = Bind<UINT(WINAPI*)()>("GetANSICharset");
  std::printf("Identity\n");
  // The `::` call goes through the demo's own import, not g_module, so the two values may differ.
  std::printf("  GetUserDefaultLangID    0x%04X   (the system itself says 0x%04X)\n", user(),
              ::GetUserDefaultLangID());
  std::printf("  GetSystemDefaultLangID  0x%04X\n", system());
  std::printf("  GetANSICharset          %u\n", charset());
}

using MultiByteToWideCharFn = int(WINAPI*)(UINT, DWORD, const char*, int, WCHAR*, int);
using WideCharToMultiByteFn = int(WINAPI*)(UINT, DWORD, const WCHAR*, int, char*, int, const char*, BOOL*);

// UTF-16 to UTF-8 for the terminal (the demo's own code, not the module's).
std::string Utf8(const WCHAR* w, int n) {
  std::string out;
  // Stops at n units or at the first zero unit, so a count that includes the terminator adds
  // nothing to the text.
  for (int i = 0; i < n && w[i] != 0; ++i) {
    unsigned c = w[i];
    // A surrogate pair becomes one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
    // The ++i consumes the second unit, and the i + 1 < n test keeps that read within the count.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < n) c = 0x10000 + ((c - 0xD800) << 10) + (w[++i] - 0xDC00u);
    mirelo_text::AppendUtf8(out, c);
  }
  return out;
}

// Code page 1257 bytes, shown as text through the module's own conversion.
std::string Show(const char* bytes, int n = -1) {
  // Bound at the first call, when main has already loaded the module, and kept for later calls.
  static auto to_wide = Bind<MultiByteToWideCharFn>("MultiByteToWideChar");
  WCHAR wide[256];
  int units = to_wide(1257, 0, bytes, n, wide, 256);
  return Utf8(wide, units);
}

void ShowLocale() {
  auto get = Bind<int(WINAPI*)(DWORD, DWORD, char*, int)>("GetLocaleInfoA");
  struct Item {
    DWORD item;
    const char* name;
  };
  const Item items[] = {
      {0x0002, "LOCALE_SLANGUAGE"},     {0x0004, "LOCALE_SNATIVELANGNAME"}, {0x0006, "LOCALE_SCOUNTRY"},
      {0x0008, "LOCALE_SNATIVECTRYNAME"}, {0x002A, "LOCALE_SDAYNAME1"},     {0x0030, "LOCALE_SDAYNAME7"},
      {0x0038, "LOCALE_SMONTHNAME1"},   {0x003D, "LOCALE_SMONTHNAME6"},     {0x001F, "LOCALE_SSHORTDATE"},
      {0x0020, "LOCALE_SLONGDATE"},     {0x1003, "LOCALE_STIMEFORMAT"},     {0x0014, "LOCALE_SCURRENCY"},
      {0x000E, "LOCALE_SDECIMAL"},      {0x1004, "LOCALE_IDEFAULTANSICODEPAGE"},
  };
  std::printf("\nLocale values (GetLocaleInfoA, locale 0x0426)\n");
  for (const Item& it : items) {
    char buf[64];
    int n = get(0x0426, it.item, buf, sizeof buf);
    // The result counts the terminator, so a seven-byte value gives n = 8 and seven bytes are
    // converted.
    std::printf("  %-28s \"%s\"\n", it.name, Show(buf, n - 1).c_str());
  }
  char cut[4];
  // The size passed is 3 although cut holds 4 bytes. With no terminator written, it is the
  // precision in %.3s that ends the print.
  int n = get(0x0426, 0x0002, cut, 3);
  std::printf("  a buffer of 3 bytes gets      \"%.3s\" (result %d, no terminator)\n", cut, n);
}

void ShowConversion() {
  auto to_wide = Bind<MultiByteToWideCharFn>("MultiByteToWideChar");
  auto to_bytes = Bind<WideCharToMultiByteFn>("WideCharToMultiByte");
  // "Rīga, Daugavpils un Liepāja; šķērslis" in code page 1257.
  const char text[] = "R\xEE" "ga, Daugavpils un Liep\xE2" "ja; \xF0\xED\xE7" "rslis";
  WCHAR wide[64];
  int units = to_wide(1257, 0, text, -1, wide, 64);
  char back[64];
  // 7 is neither TRUE nor FALSE, so a 7 in the output would show that the call left the flag
  // alone.
  BOOL used = 7;
  // A count of -1 converts the terminator too, which lets back be read as a C string below.
  int bytes = to_bytes(1257, 0, wide, -1, back, 64, nullptr, &used);
  std::printf("\nCode page 1257 <-> UTF-16\n");
  std::printf("  MultiByteToWideChar: %d units: \"%s\"\n", units, Utf8(wide, units).c_str());
  std::printf("  WideCharToMultiByte: %d bytes, %s, used-default %d\n", bytes,
              std::string(back) == text ? "same bytes as the source" : "DIFFERENT bytes", used);
  const WCHAR cyrillic[] = {0x041C, 0x0438, 0x0440, 0};
  bytes = to_bytes(0, 0, cyrillic, -1, back, 64, nullptr, &used);
  std::printf("  \"%s\" (not in code page 1257) gives \"%s\", used-default %d\n", Utf8(cyrillic, 4).c_str(), back,
              used);
}

std::string Hex(const char* bytes, int n) {
  std::string out;
  char cell[4];
  for (int i = 0; i < n; ++i) {
    // Two digits, a space and the terminator fill the four-byte cell exactly. Without the unsigned
    // char cast, a byte such as 0xC0 could be sign-extended and print as FFFFFFC0, cut to fit.
    std::snprintf(cell, sizeof cell, "%02X ", static_cast<unsigned char>(bytes[i]));
    out += cell;
  }
  return out;
}

void ShowCharacters() {
  auto upper = Bind<char*(WINAPI*)(char*)>("CharUpperA");
  auto lower = Bind<char*(WINAPI*)(char*)>("CharLowerA");
  auto is_alpha = Bind<BOOL(WINAPI*)(int)>("IsCharAlphaA");
  auto to_oem = Bind<BOOL(WINAPI*)(const char*, char*)>("CharToOemA");
  auto from_oem = Bind<BOOL(WINAPI*)(const char*, char*)>("OemToCharA");
  // "Rīga un Liepāja" in code page 1257.
  const char phrase[] = "R\xEE" "ga un Liep\xE2" "ja";
  char buf[sizeof phrase];
  std::printf("\nCase and letters (code page 1251 layout)\n");
  std::memcpy(buf, phrase, sizeof phrase);
  upper(buf);
  std::printf("  CharUpperA  \"%s\" -> \"%s\"\n", Show(phrase).c_str(), Show(buf).c_str());
  // The mapping works in place, so the phrase is copied afresh, terminator included, before the
  // second call.
  std::memcpy(buf, phrase, sizeof phrase);
  lower(buf);
  std::printf("  CharLowerA  \"%s\" -> \"%s\"\n", Show(phrase).c_str(), Show(buf).c_str());
  // A pointer value that fits in the low 16 bits is taken as a character, not an address, and the
  // mapped character comes back in the returned pointer.
  std::printf("  CharUpperA(0xE0) = 0x%02X, IsCharAlphaA('a') = %d, IsCharAlphaA('1') = %d\n",
              static_cast<unsigned>(reinterpret_cast<UINT_PTR>(upper(reinterpret_cast<char*>(0xE0)))), is_alpha('a'),
              is_alpha('1'));

  const char ansi[] = "\xC0\xE1\xE2 \xA8\xB8 ok";
  // The zero fill matters: the module's OEM string functions write no terminator, and from_oem
  // needs one to know where oem ends.
  char oem[sizeof ansi] = {};
  char back[sizeof ansi] = {};
  BOOL r = to_oem(ansi, oem);
  from_oem(oem, back);
  std::printf("\nOEM conversion (ANSI 1251 <-> OEM 866)\n");
  std::printf("  ANSI bytes   %s\n  CharToOemA   %s(result %d)\n  OemToCharA   %s\n", Hex(ansi, sizeof ansi - 1).c_str(),
              Hex(oem, sizeof ansi - 1).c_str(), r, Hex(back, sizeof ansi - 1).c_str());
}

void ShowSorting() {
  auto compare = Bind<int(WINAPI*)(DWORD, DWORD, const char*, int, const char*, int)>("CompareStringA");
  // Names in code page 1257.
  const char* const names[] = {
      "Ozols", "\xE2" "bele", "\xC2" "bols", "auzas", "Auzi\xF2" "a", "B\xE7" "rzi\xF2\xF0",
      "b\xE7" "rzs", "co-op", "coop", "Egle", "egle", "it's", "its",
  };
  const int count = sizeof names / sizeof names[0];
  struct Mode {
    DWORD flags;
    const char* name;
  };
  // 1 is NORM_IGNORECASE and 0x1000 is SORT_STRINGSORT. Word sort gives the hyphen and apostrophe
  // special treatment while string sort takes them as ordinary symbols, which is what the
  // co-op/coop and it's/its pairs are there to show.
  const Mode modes[] = {{0, "word sort"},
                        {1, "word sort, ignoring case"},
                        {0x1000, "string sort"},
                        {0x1001, "string sort, ignoring case"}};
  std::printf("\nSorting with CompareStringA (weights of the code page 1251 layout)\n");
  for (const Mode& m : modes) {
    const char* order[count];
    for (int i = 0; i < count; ++i) {
      int j = i;
      // Insertion sort: order[0] to order[i - 1] are already sorted, and larger names shift up one
      // place. Only 3 (greater than) shifts, so names that compare equal keep their order in the
      // list.
      while (j > 0 && compare(0x0426, m.flags, order[j - 1], -1, names[i], -1) == 3) {
        order[j] = order[j - 1];
        --j;
      }
      order[j] = names[i];
    }
    std::printf("  %-27s", m.name);
    for (int i = 0; i < count; ++i) std::printf(" %s", Show(order[i]).c_str());
    std::printf("\n");
  }
}

}  // namespace

int main() {
  g_module = LoadLibraryA("mirelo.dll");
  if (g_module == nullptr) {
    std::fprintf(stderr, "cannot load mirelo.dll (error %lu)\n", GetLastError());
    return 1;
  }
  ShowIdentity();
  ShowLocale();
  ShowConversion();
  ShowCharacters();
  ShowSorting();
  FreeLibrary(g_module);
  return 0;
}
