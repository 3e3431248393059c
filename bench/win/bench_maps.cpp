// The byte maps and the character tests of the Windows benchmark host.
#include <cstring>

#include "floors.h"
#include "timing.h"

namespace winbench {
namespace {

// The eight byte maps on 8 bytes, 4 KiB and 64 KiB of Latvian text (the
// string forms: that many bytes and a zero), beside the system's function
// and beside the plain 256-entry table loop that each of them once was.
void ByteMaps(const Inputs& in) {
  const char* const names[] = {"CharUpperBuffA", "CharLowerBuffA", "CharToOemBuffA", "OemToCharBuffA",
                               "CharUpperA",     "CharLowerA",     "CharToOemA",     "OemToCharA"};
  const struct {
    int bytes;
    const char* name;
    double plain_target;  // mirelo beside the plain loop
  } sizes[] = {{8, "8 bytes", 1.0}, {4096, "4 KiB", g_measured.map_target}, {64 * 1024, "64 KiB", g_measured.map_target}};
  unsigned char table[256];
  for (int i = 0; i < 256; ++i) table[i] = static_cast<unsigned char>(i ^ (i >> 7));
  for (const char* name : names) {
    Pair p = Bind(name, g_user32);
    const bool counted = std::strstr(name, "Buff") != nullptr;
    const bool in_place = std::strncmp(name, "CharUpper", 9) == 0 || std::strncmp(name, "CharLower", 9) == 0;
    for (const auto& size : sizes) {
      std::string src = in.latvian.substr(0, static_cast<size_t>(size.bytes));
      std::replace(src.begin(), src.end(), '\0', ' ');
      std::string dst = src;  // both keep their zero byte past the text
      const auto call = [&](FARPROC f) -> long long {
        if (counted && in_place) return As<BuffMapFn>(f)(dst.data(), static_cast<DWORD>(size.bytes));
        if (counted) return As<OemBuffFn>(f)(src.data(), dst.data(), static_cast<DWORD>(size.bytes));
        if (in_place) return reinterpret_cast<long long>(As<CharMapFn>(f)(dst.data()));
        return As<OemFn>(f)(src.c_str(), dst.data());
      };
      double ns[2];
      TimeBoth(ns, [&](int k) { return call(k ? p.mirelo : p.system); });
      const double plain = Time([&] { return static_cast<long long>(bench::TableLoop(table, src.data(), dst.data(), size.bytes)); });
      Row(name, size.name, ns[0], ns[1], 2.0);
      Row(name, size.name, plain, ns[1], size.plain_target, "plain");
    }
  }
}

}  // namespace


void Characters(const Inputs& in) {
  char small[65];
  const int kSmall = 64;
  const struct {
    const char* name;
  } maps[] = {{"CharUpperA"}, {"CharLowerA"}};
  for (auto m : maps) {
    Pair p = Bind(m.name, g_user32);
    double ns[2], ch[2];
    for (int k = 0; k < 2; ++k) {
      auto f = As<CharMapFn>(k ? p.mirelo : p.system);
      ns[k] = Time([&] {
        std::memcpy(small, in.latvian.data(), kSmall);
        small[kSmall] = 0;
        return reinterpret_cast<long long>(f(small));
      });
      unsigned c = 0;
      ch[k] = Time([&] { return reinterpret_cast<long long>(f(reinterpret_cast<char*>(static_cast<UINT_PTR>(c++ & 0xFF)))); });
    }
    Row(m.name, "64-byte string", ns[0], ns[1], 2.0);
    Row(m.name, "one character", ch[0], ch[1], 2.0);
  }
  const char* tests[] = {"IsCharAlphaA", "IsCharUpperA", "IsCharLowerA"};
  for (const char* name : tests) {
    Pair p = Bind(name, g_user32);
    double ns[2];
    for (int k = 0; k < 2; ++k) {
      auto f = As<IsCharFn>(k ? p.mirelo : p.system);
      ns[k] = Time([&] {
        long long n = 0;
        for (int c = 0; c < 256; ++c) n += f(static_cast<CHAR>(c)) != 0;
        return n;
      });
    }
    Row(name, "all 256 bytes", ns[0], ns[1], 2.0);
  }
  ByteMaps(in);
}

}  // namespace winbench
