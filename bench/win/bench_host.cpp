// Windows benchmark host: times each export of mirelo.dll beside the
// system's function of the same name (Wine's kernel32/user32) on the same
// inputs in the same process, and prints the ratio system/mirelo.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "floors.h"
#include "inputs.h"

namespace {

using MultiByteToWideCharFn = int(WINAPI*)(UINT, DWORD, const char*, int, WCHAR*, int);
using WideCharToMultiByteFn = int(WINAPI*)(UINT, DWORD, const WCHAR*, int, char*, int, const char*, BOOL*);
using LangFn = WORD(WINAPI*)();
using CharsetFn = UINT(WINAPI*)();
using GetLocaleInfoFn = int(WINAPI*)(LCID, LCTYPE, char*, int);
using CompareStringFn = int(WINAPI*)(LCID, DWORD, const char*, int, const char*, int);
using CharMapFn = char*(WINAPI*)(char*);
using BuffMapFn = DWORD(WINAPI*)(char*, DWORD);
using IsCharFn = BOOL(WINAPI*)(CHAR);
using OemFn = BOOL(WINAPI*)(const char*, char*);
using OemBuffFn = BOOL(WINAPI*)(const char*, char*, DWORD);

// The same export from mirelo.dll and from the system.
struct Pair {
  FARPROC mirelo;
  FARPROC system;
};

HMODULE g_mirelo, g_kernel32, g_user32;

Pair Bind(const char* name, HMODULE system_module) {
  Pair p{GetProcAddress(g_mirelo, name), system_module ? GetProcAddress(system_module, name) : nullptr};
  if (p.mirelo == nullptr) {
    std::fprintf(stderr, "mirelo.dll lacks %s\n", name);
    std::exit(1);
  }
  return p;
}

template <typename Fn>
Fn As(FARPROC p) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(p));
}

double Now() {
  static LARGE_INTEGER freq = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) / static_cast<double>(freq.QuadPart);
}

volatile long long g_sink;

// Runs of work() that take at least `seconds` together.
template <typename Work>
long long Calibrate(Work work, double seconds) {
  long long reps = 1;
  for (;;) {
    double t0 = Now();
    for (long long i = 0; i < reps; ++i) g_sink = g_sink + work();
    double dt = Now() - t0;
    if (dt > seconds) return reps;
    reps *= dt < seconds / 10 ? 10 : 2;
  }
}

// Nanoseconds per run of work() in `reps` runs.
template <typename Work>
double Round(Work work, long long reps) {
  double t0 = Now();
  for (long long i = 0; i < reps; ++i) g_sink = g_sink + work();
  return (Now() - t0) / static_cast<double>(reps) * 1e9;
}

// Nanoseconds per run of work(): the best of several rounds of ~20 ms.
template <typename Work>
double Time(Work work) {
  const long long reps = Calibrate(work, 0.02);
  double best = 1e30;
  for (int round = 0; round < 5; ++round) best = std::min(best, Round(work, reps));
  return best;
}

// Nanoseconds per run of work(0) and of work(1) into ns[0] and ns[1]: the
// rounds of the two alternate, so that a slow spell of the machine falls on
// both and not on one alone, and each keeps its best round.
template <typename Work>
void TimeBoth(double ns[2], Work work) {
  long long reps[2];
  for (int k = 0; k < 2; ++k) {
    reps[k] = Calibrate([&] { return work(k); }, 0.01);
    ns[k] = 1e30;
  }
  for (int round = 0; round < 9; ++round)
    for (int k = 0; k < 2; ++k) ns[k] = std::min(ns[k], Round([&] { return work(k); }, reps[k]));
}

int g_rows = 0, g_slow = 0;

// Prints one row; `target` is the ratio system/mirelo that the row must reach.
void Row(const char* fn, const char* workload, double system_ns, double mirelo_ns, double target,
         const char* against = "system") {
  const double ratio = system_ns / mirelo_ns;
  if (target <= 0) {  // shown, held to no ratio
    std::printf("| %-22s | %-26s | %-8s | %12.1f | %12.1f | %7.2f | -          |\n", fn, workload, against,
                system_ns, mirelo_ns, ratio);
    return;
  }
  const bool ok = ratio >= target;
  ++g_rows;
  g_slow += !ok;
  std::printf("| %-22s | %-26s | %-8s | %12.1f | %12.1f | %7.2f | %-6s %.2f |\n", fn, workload, against, system_ns,
              mirelo_ns, ratio, ok ? "ok" : "MISSED", target);
}

struct Inputs {
  std::string latvian = bench::LatvianText();
  std::string ascii = bench::MostlyAsciiText();
  std::string high;  // every byte above 0x7F: text with only non-ASCII characters
  std::vector<std::string> names = bench::LatvianNames();
  std::vector<WCHAR> wide_latvian, wide_latvian4k, wide_ascii, wide_high;
  Inputs() {
    for (size_t i = 0; i < 64 * 1024; ++i) high += static_cast<char>(0x80 + (i * 7) % 128);
  }
};

std::vector<WCHAR> Widen(MultiByteToWideCharFn f, const std::string& s) {
  std::vector<WCHAR> w(s.size());
  f(1257, 0, s.data(), static_cast<int>(s.size()), w.data(), static_cast<int>(w.size()));
  return w;
}

WORD WINAPI LocalConstant() { return 0x0426; }

void Conversions(Inputs& in) {
  Pair mb = Bind("MultiByteToWideChar", g_kernel32);
  Pair wc = Bind("WideCharToMultiByte", g_kernel32);
  in.wide_latvian = Widen(As<MultiByteToWideCharFn>(mb.mirelo), in.latvian);
  in.wide_ascii = Widen(As<MultiByteToWideCharFn>(mb.mirelo), in.ascii);
  in.wide_high = Widen(As<MultiByteToWideCharFn>(mb.mirelo), in.high);
  in.wide_latvian4k.assign(in.wide_latvian.begin(), in.wide_latvian.begin() + 4096);
  if (Widen(As<MultiByteToWideCharFn>(mb.system), in.latvian) != in.wide_latvian)
    std::printf("note: the system's code page 1257 differs from mirelo's on the Latvian text\n");

  std::vector<WCHAR> out(64 * 1024 + 1);
  const struct {
    const char* name;
    const std::string* text;
  } texts[] = {{"latvian 64 KiB", &in.latvian}, {"mostly-ascii 64 KiB", &in.ascii}};
  for (auto t : texts) {
    const int n = static_cast<int>(t.text->size());
    double ns[2];
    TimeBoth(ns, [&](int k) {
      return As<MultiByteToWideCharFn>(k ? mb.mirelo : mb.system)(1257, 0, t.text->data(), n, out.data(), n);
    });
    Row("MultiByteToWideChar", t.name, ns[0], ns[1], 2.0);
  }
  {
    // 4 KiB of mostly-ASCII text against the plain widening copy: what is
    // left above the floor is the cost per call and per block.
    const std::string ascii4k = in.ascii.substr(0, 4096);
    const int n = static_cast<int>(ascii4k.size());
    auto f = As<MultiByteToWideCharFn>(mb.mirelo);
    double ns[2];
    TimeBoth(ns, [&](int k) {
      return k ? f(1257, 0, ascii4k.data(), n, out.data(), n) : bench::WideningCopy(ascii4k.data(), out.data(), n);
    });
    Row("MultiByteToWideChar", "mostly-ascii 4 KiB", ns[0], ns[1], 1.0 / 1.5, "widening");
  }
  {
    // Short strings: the fixed path from the export to the last unit.
    const struct {
      const char* name;
      const char* text;
      int count;
      double target;
    } shorts[] = {{"short, -1", "R\xEE" "ga, Liep\xE2" "ja", -1, 2.0},
                  {"8 bytes, -1", "R\xE7" "zekn\xE7" " ", -1, 2.5},
                  {"8 bytes, counted", "R\xE7" "zekn\xE7" " ", 8, 2.5}};
    for (auto t : shorts) {
      double ns[2];
      TimeBoth(ns, [&](int k) {
        return As<MultiByteToWideCharFn>(k ? mb.mirelo : mb.system)(1257, 0, t.text, t.count, out.data(), 32);
      });
      Row("MultiByteToWideChar", t.name, ns[0], ns[1], t.target);
    }
  }

  std::string bytes(64 * 1024 + 1, '\0');
  const struct {
    const char* name;
    const std::vector<WCHAR>* wide;
    double target;
  } wides[] = {{"latvian 64 KiB", &in.wide_latvian, 1.0},
               {"latvian 4 KiB", &in.wide_latvian4k, 1.0},
               {"mostly-ascii 64 KiB", &in.wide_ascii, 2.0},
               {"all non-ASCII 64 KiB", &in.wide_high, 1.0}};
  for (auto t : wides) {
    const int n = static_cast<int>(t.wide->size());
    double ns[2];
    TimeBoth(ns, [&](int k) {
      return As<WideCharToMultiByteFn>(k ? wc.mirelo : wc.system)(1257, 0, t.wide->data(), n, bytes.data(), n,
                                                                  nullptr, nullptr);
    });
    Row("WideCharToMultiByte", t.name, ns[0], ns[1], t.target);
  }
  {
    const WCHAR shortw[] = {'R', 0x012B, 'g', 'a', ',', ' ', 0x0161, 0x0137, 0x0113, 'r', 's', 0};
    const WCHAR eight[] = {'R', 0x0113, 'z', 'e', 'k', 'n', 0x0113, ' ', 0};
    const struct {
      const char* name;
      const WCHAR* text;
      int count;
    } shorts[] = {{"short, -1", shortw, -1}, {"8 units, -1", eight, -1}, {"8 units, counted", eight, 8}};
    for (auto t : shorts) {
      double ns[2];
      TimeBoth(ns, [&](int k) {
        return As<WideCharToMultiByteFn>(k ? wc.mirelo : wc.system)(1257, 0, t.text, t.count, bytes.data(), 32,
                                                                    nullptr, nullptr);
      });
      Row("WideCharToMultiByte", t.name, ns[0], ns[1], 2.0);
    }
  }
}

// The conversions through mirelo-bridge.dll beside mirelo.dll's own: the
// bridge's test of the code page and its jump, on 8 bytes and on 4 KiB.
void Bridge(Inputs& in) {
  HMODULE bridge = LoadLibraryA("mirelo-bridge.dll");
  if (bridge == nullptr) {
    std::fprintf(stderr, "cannot load mirelo-bridge.dll\n");
    std::exit(1);
  }
  const auto mb = As<MultiByteToWideCharFn>(GetProcAddress(g_mirelo, "MultiByteToWideChar"));
  const auto wc = As<WideCharToMultiByteFn>(GetProcAddress(g_mirelo, "WideCharToMultiByte"));
  const auto bmb = As<MultiByteToWideCharFn>(GetProcAddress(bridge, "MultiByteToWideChar"));
  const auto bwc = As<WideCharToMultiByteFn>(GetProcAddress(bridge, "WideCharToMultiByte"));
  const std::string latvian4k = in.latvian.substr(0, 4096);
  std::vector<WCHAR> wide4k = Widen(mb, latvian4k);
  const WCHAR eight[] = {'R', 0x0113, 'z', 'e', 'k', 'n', 0x0113, ' ', 0};
  std::vector<WCHAR> out(4097);
  std::string bytes(4097, '\0');
  double ns[2];
  TimeBoth(ns, [&](int k) { return (k ? bmb : mb)(1257, 0, "R\xE7" "zekn\xE7" " ", 8, out.data(), 32); });
  Row("MultiByteToWideChar", "8 bytes, bridge", ns[0], ns[1], 1.0 / 1.15, "direct");
  TimeBoth(ns, [&](int k) { return (k ? bmb : mb)(1257, 0, latvian4k.data(), 4096, out.data(), 4096); });
  Row("MultiByteToWideChar", "latvian 4 KiB, bridge", ns[0], ns[1], 1.0 / 1.05, "direct");
  TimeBoth(ns, [&](int k) { return (k ? bwc : wc)(1257, 0, eight, 8, bytes.data(), 32, nullptr, nullptr); });
  Row("WideCharToMultiByte", "8 units, bridge", ns[0], ns[1], 1.0 / 1.15, "direct");
  TimeBoth(ns, [&](int k) {
    return (k ? bwc : wc)(1257, 0, wide4k.data(), 4096, bytes.data(), 4096, nullptr, nullptr);
  });
  Row("WideCharToMultiByte", "latvian 4 KiB, bridge", ns[0], ns[1], 1.0 / 1.05, "direct");
}

void Comparison(const Inputs& in) {
  Pair cs = Bind("CompareStringA", g_kernel32);
  for (DWORD flags : {0u, 1u, 0x1000u}) {
    double ns[2];
    for (int k = 0; k < 2; ++k) {
      auto f = As<CompareStringFn>(k ? cs.mirelo : cs.system);
      ns[k] = Time([&] {
        std::vector<const char*> v;
        v.reserve(in.names.size());
        for (const auto& n : in.names) v.push_back(n.c_str());
        std::sort(v.begin(), v.end(), [&](const char* a, const char* b) { return f(0x0426, flags, a, -1, b, -1) == 1; });
        return static_cast<long long>(v[0][0]);
      });
    }
    Row("CompareStringA", flags == 0 ? "sort 2000 names" : flags == 1 ? "sort 2000 names, nocase" : "sort 2000 names, string",
        ns[0], ns[1], 10.0);
  }
  std::string a = bench::LatvianText(4096), b = a;
  b.back() = static_cast<char>(b.back() + 1);
  double ns[2];
  for (int k = 0; k < 2; ++k) {
    auto f = As<CompareStringFn>(k ? cs.mirelo : cs.system);
    ns[k] = Time([&] { return f(0x0426, 0, a.c_str(), -1, b.c_str(), -1); });
  }
  Row("CompareStringA", "4 KiB equal prefix", ns[0], ns[1], 2.0);
}

void Locale() {
  Pair gl = Bind("GetLocaleInfoA", g_kernel32);
  const LCTYPE items[] = {0x0002, 0x0020, 0x0038, 0x1004};
  char buf[64];
  double ns[2];
  for (int k = 0; k < 2; ++k) {
    auto f = As<GetLocaleInfoFn>(k ? gl.mirelo : gl.system);
    unsigned i = 0;
    ns[k] = Time([&] { return f(0x0426, items[i++ & 3], buf, sizeof buf); });
  }
  Row("GetLocaleInfoA", "4 items in turn", ns[0], ns[1], 2.0);
}

void Identity() {
  const char* names[] = {"GetUserDefaultLangID", "GetSystemDefaultLangID"};
  for (const char* name : names) {
    Pair p = Bind(name, g_kernel32);
    double sys = Time([&] { return As<LangFn>(p.system)(); });
    double mine = Time([&] { return As<LangFn>(p.mirelo)(); });
    Row(name, "one call", sys, mine, 0);  // the call itself is the floor
    LangFn local = LocalConstant;
    volatile LangFn vlocal = local;
    double floor = Time([&] { return vlocal(); });
    Row(name, "one call", floor, mine, 1.0 / 1.3, "local fn");
  }
  Pair cs = Bind("GetANSICharset", nullptr);
  LangFn local = LocalConstant;
  volatile LangFn vlocal = local;
  double floor = Time([&] { return vlocal(); });
  double mine = Time([&] { return As<CharsetFn>(cs.mirelo)(); });
  Row("GetANSICharset", "one call", floor, mine, 1.0 / 1.3, "local fn");
}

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
  } sizes[] = {{8, "8 bytes", 1.0}, {4096, "4 KiB", 4.0}, {64 * 1024, "64 KiB", 4.0}};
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

}  // namespace

int main(int argc, char** argv) {
  // Arguments, if any, name the groups to run.
  const char* const groups[] = {"identity", "locale", "conversions", "bridge", "compare", "characters"};
  for (int i = 1; i < argc; ++i) {
    if (std::none_of(std::begin(groups), std::end(groups),
                     [&](const char* g) { return std::strcmp(argv[i], g) == 0; })) {
      std::fprintf(stderr, "win_bench: unknown group '%s' (groups: identity locale conversions bridge compare characters)\n",
                   argv[i]);
      return 2;
    }
  }
  g_mirelo = LoadLibraryA("mirelo.dll");
  g_kernel32 = GetModuleHandleA("kernel32.dll");
  g_user32 = LoadLibraryA("user32.dll");
  if (g_mirelo == nullptr || g_kernel32 == nullptr || g_user32 == nullptr) {
    std::fprintf(stderr, "cannot load mirelo.dll, kernel32 or user32\n");
    return 1;
  }
  Inputs in;
  std::printf("| %-22s | %-26s | %-8s | %12s | %12s | %7s | %-10s |\n", "function", "workload", "against",
              "other ns", "mirelo ns", "ratio", "target");
  std::printf("|%s|%s|%s|%s|%s|%s|%s|\n", std::string(24, '-').c_str(), std::string(28, '-').c_str(),
              std::string(10, '-').c_str(), std::string(14, '-').c_str(), std::string(14, '-').c_str(),
              std::string(9, '-').c_str(), std::string(12, '-').c_str());
  auto wanted = [&](const char* group) {
    if (argc < 2) return true;
    for (int i = 1; i < argc; ++i)
      if (std::strcmp(argv[i], group) == 0) return true;
    return false;
  };
  if (wanted("identity")) Identity();
  if (wanted("locale")) Locale();
  if (wanted("conversions")) Conversions(in);
  if (wanted("bridge")) Bridge(in);
  if (wanted("compare")) Comparison(in);
  if (wanted("characters")) Characters(in);
  std::printf("\n%d rows held to a ratio, %d below it\n", g_rows, g_slow);
  return 0;
}
