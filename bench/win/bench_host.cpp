// Windows benchmark host: times each export of mirelo.dll beside the
// system's function of the same name (Wine's kernel32/user32) on the same
// inputs in the same process, and prints the ratio system/mirelo. This
// file: the conversions, the bridge, comparison, locale and identity.
#include <cstring>

#include "floors.h"
#include "timing.h"

namespace winbench {
namespace {

// Takes the function as a parameter, so the same text can go through mirelo's conversion or the
// system's and the results be compared. One unit per byte is enough for code page 1257.
std::vector<WCHAR> Widen(MultiByteToWideCharFn f, const std::string& s) {
  std::vector<WCHAR> w(s.size());
  f(1257, 0, s.data(), static_cast<int>(s.size()), w.data(), static_cast<int>(w.size()));
  return w;
}

// The least a call can cost: a constant returned through the same calling convention. Identity
// uses it as the floor for exports that do no more than that.
WORD WINAPI LocalConstant() { return 0x0426; }

}  // namespace

void Conversions(Inputs& in) {
  Pair mb = Bind("MultiByteToWideChar", g_kernel32);
  Pair wc = Bind("WideCharToMultiByte", g_kernel32);
  // Fills the wide texts in the caller's inputs, which the second half of this function reads.
  // They are made by the module being measured and so are made again for each one.
  in.wide_latvian = Widen(As<MultiByteToWideCharFn>(mb.mirelo), in.latvian);
  in.wide_ascii = Widen(As<MultiByteToWideCharFn>(mb.mirelo), in.ascii);
  in.wide_high = Widen(As<MultiByteToWideCharFn>(mb.mirelo), in.high);
  in.wide_latvian4k.assign(in.wide_latvian.begin(), in.wide_latvian.begin() + 4096);
  // A difference is only printed as a note; the timing goes on, since both sides still convert the
  // same number of bytes.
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
    // Here and below, k = 0 runs the side compared against and k = 1 runs mirelo, and ns keeps
    // that order. Row divides the first by the second.
    TimeBoth(ns, [&](int k) {
      return As<MultiByteToWideCharFn>(k ? mb.mirelo : mb.system)(1257, 0, t.text->data(), n, out.data(), n);
    });
    // The target is the least ratio allowed: at 2.0, 200 ns for the system and 80 ns for mirelo
    // give 2.5 and pass, while 120 ns gives 1.67 and misses.
    Row("MultiByteToWideChar", t.name, ns[0], ns[1], 2.0);
  }
  // Latvian and mostly-ASCII text of 4 and 64 KiB against the plain
  // widening copy: what is left above that floor is the lookup of the
  // upper half, and the cost per call and per block.
  for (auto t : texts)
    for (const std::size_t bytes : {std::size_t{4096}, t.text->size()}) {
      const std::string text = t.text->substr(0, bytes);
      const int n = static_cast<int>(text.size());
      auto f = As<MultiByteToWideCharFn>(mb.mirelo);
      double ns[2];
      TimeBoth(ns, [&](int k) {
        return k ? f(1257, 0, text.data(), n, out.data(), n) : bench::WideningCopy(text.data(), out.data(), n);
      });
      // Takes the name up to its first space and adds the real size, so "latvian 64 KiB" becomes
      // "latvian 4 KiB" for the shorter run.
      const std::string name = std::string(t.name, std::strcspn(t.name, " ")) + (bytes == 4096 ? " 4 KiB" : " 64 KiB");
      // The target depends on the module's vector level. At 1 / 1.5, a copy of 100 ns allows
      // mirelo 150 ns; at 0 the row is shown but held to nothing.
      Row("MultiByteToWideChar", name.c_str(), ns[0], ns[1], g_measured.widen_target, "widening");
    }
  {
    // Short strings: the fixed path from the export to the last unit.
    const struct {
      const char* name;
      const char* text;
      // -1 makes the function find the terminator and convert it too, 9 bytes for the 8-character
      // text. A count of 8 skips the search and the zero, so the two rows separate that cost.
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
    // 1.0 asks only that mirelo be no slower than the system.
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
    // Eight units and a zero: a count of 8 leaves the zero out, -1 includes it.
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
    // Ends the whole run, because a missing bridge leaves nothing to compare and this function has
    // no way to report failure to main.
    std::exit(1);
  }
  const auto mb = As<MultiByteToWideCharFn>(GetProcAddress(g_mirelo, "MultiByteToWideChar"));
  const auto wc = As<WideCharToMultiByteFn>(GetProcAddress(g_mirelo, "WideCharToMultiByte"));
  const auto bmb = As<MultiByteToWideCharFn>(GetProcAddress(bridge, "MultiByteToWideChar"));
  const auto bwc = As<WideCharToMultiByteFn>(GetProcAddress(bridge, "WideCharToMultiByte"));
  const std::string latvian4k = in.latvian.substr(0, 4096);
  // Widened here and not taken from the inputs, as the bridge group can be run without
  // Conversions, which fills those.
  std::vector<WCHAR> wide4k = Widen(mb, latvian4k);
  const WCHAR eight[] = {'R', 0x0113, 'z', 'e', 'k', 'n', 0x0113, ' ', 0};
  std::vector<WCHAR> out(4097);
  std::string bytes(4097, '\0');
  double ns[2];
  TimeBoth(ns, [&](int k) { return (k ? bmb : mb)(1257, 0, "R\xE7" "zekn\xE7" " ", 8, out.data(), 32); });
  // The direct call is the side compared against, so the ratio is normally below 1. The bound of 1
  // / 1.15 lets the bridge take 15% longer: 11.5 ns where the direct call takes 10.
  Row("MultiByteToWideChar", "8 bytes, bridge", ns[0], ns[1], 1.0 / 1.15, "direct");
  TimeBoth(ns, [&](int k) { return (k ? bmb : mb)(1257, 0, latvian4k.data(), 4096, out.data(), 4096); });
  // Tighter than for 8 bytes, since the bridge's fixed cost per call is spread over 4096 bytes.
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
        // Rebuilt inside the timed work so that every sort starts from the same unsorted order.
        // Both sides pay for it equally.
        std::vector<const char*> v;
        v.reserve(in.names.size());
        for (const auto& n : in.names) v.push_back(n.c_str());
        // Only 1, less than, counts as true. Equal names give false both ways round, as std::sort
        // requires.
        std::sort(v.begin(), v.end(), [&](const char* a, const char* b) { return f(0x0426, flags, a, -1, b, -1) == 1; });
        return static_cast<long long>(v[0][0]);
      });
    }
    Row("CompareStringA", flags == 0 ? "sort 2000 names" : flags == 1 ? "sort 2000 names, nocase" : "sort 2000 names, string",
        ns[0], ns[1], 10.0);
  }
  std::string a = bench::LatvianText(4096), b = a;
  // The strings have the same length and differ only in the last byte, so the comparison has to go
  // through the whole 4 KiB.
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
    // Starts again at 0 for each side, so both are asked for the items in the same order.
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
    // A target of 0 prints the ratio without judging it.
    Row(name, "one call", sys, mine, 0);  // the call itself is the floor
    LangFn local = LocalConstant;
    // The volatile pointer must be read again for every call, so the compiler cannot see which
    // function it holds and replace the call with the constant.
    volatile LangFn vlocal = local;
    double floor = Time([&] { return vlocal(); });
    // mirelo may take up to 1.3 times as long as the local function: 1.3 ns against a floor of 1
    // ns.
    Row(name, "one call", floor, mine, 1.0 / 1.3, "local fn");
  }
  // There is no system function to set beside this one, so only the mirelo side of the pair is
  // used and the local function serves as the comparison.
  Pair cs = Bind("GetANSICharset", nullptr);
  LangFn local = LocalConstant;
  volatile LangFn vlocal = local;
  double floor = Time([&] { return vlocal(); });
  double mine = Time([&] { return As<CharsetFn>(cs.mirelo)(); });
  Row("GetANSICharset", "one call", floor, mine, 1.0 / 1.3, "local fn");
}

}  // namespace winbench
