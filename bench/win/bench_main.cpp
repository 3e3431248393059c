// The Windows benchmark host's rows, once for each level of vector kernels
// that this processor has: mirelo.dll at the processor's level, and beside
// it the copies capped at each level below (mirelo_<level>.dll, built for
// the benchmarks alone). Arguments name the groups and the levels to run;
// none: all of them. `level` alone prints the processor's top level.
#include <cstring>
#include <iterator>

#include "simd.h"
#include "timing.h"

namespace winbench {

namespace {

int g_rows = 0, g_slow = 0;

// The levels of the capped copies, as the build names them, and kNone
// after them (no copy).
using namespace mirelo::simd;
constexpr Level kCapped[] = {MIRELO_CAPPED_LEVELS kNone};

const char* LevelName(int level) {
  static const char* const kNames[] = {"none", "sse2", "avx2", "avx512"};
  return level >= 0 && level < static_cast<int>(std::size(kNames)) ? kNames[level] : "?";
}

// What a byte map of 4 KiB or more reaches beside the plain loop, by level:
// none below AVX2 (the plain loop itself).
double MapTarget(int level) { return level >= mirelo::simd::kAvx512 ? 4.0 : level >= mirelo::simd::kAvx2 ? 2.5 : 1.0; }

// MultiByteToWideChar beside the widening copy, which is built for this
// processor: held to 1.5 of its time from AVX2 up, shown alone below.
double WidenTarget(int level) { return level >= mirelo::simd::kAvx2 ? 1.0 / 1.5 : 0.0; }

}  // namespace

void Row(const char* fn, const char* workload, double system_ns, double mirelo_ns, double target, const char* against) {
  const double ratio = system_ns / mirelo_ns;
  std::printf("| %-22s | %-26s | %-6s | %-8s | %12.1f | %12.1f | %7.2f | ", fn, workload, g_measured.level, against,
              system_ns, mirelo_ns, ratio);
  if (target <= 0) {  // shown, held to no ratio
    std::printf("-          |\n");
    return;
  }
  const bool ok = ratio >= target;
  ++g_rows;
  g_slow += !ok;
  std::printf("%-6s %.2f |\n", ok ? "ok" : "MISSED", target);
}

}  // namespace winbench

int main(int argc, char** argv) {
  using namespace winbench;
  const int top = mirelo::simd::DetectLevel();
  // `win_bench level`: the processor's top level alone, for the header of
  // a run's file.
  if (argc == 2 && std::strcmp(argv[1], "level") == 0) {
    std::printf("%s\n", LevelName(top));
    return 0;
  }
  const char* const groups[] = {"identity", "locale", "conversions", "bridge", "compare", "characters"};
  bool level_named = false;
  for (int i = 1; i < argc; ++i) {
    bool known = std::any_of(std::begin(groups), std::end(groups), [&](const char* g) { return std::strcmp(argv[i], g) == 0; });
    for (int level = mirelo::simd::kSse2; level <= mirelo::simd::kAvx512; ++level)
      if (std::strcmp(argv[i], LevelName(level)) == 0) known = level_named = true;
    if (!known) {
      std::fprintf(stderr,
                   "win_bench: unknown group or level '%s' (groups: identity locale conversions bridge compare "
                   "characters; levels: sse2 avx2 avx512)\n",
                   argv[i]);
      return 2;
    }
  }
  auto named = [&](const char* what, bool none_named) {
    if (none_named) return true;
    for (int i = 1; i < argc; ++i)
      if (std::strcmp(argv[i], what) == 0) return true;
    return false;
  };
  const bool group_named = argc - 1 > 0 && std::any_of(argv + 1, argv + argc, [&](const char* a) {
    return std::any_of(std::begin(groups), std::end(groups), [&](const char* g) { return std::strcmp(a, g) == 0; });
  });
  g_kernel32 = GetModuleHandleA("kernel32.dll");
  g_user32 = LoadLibraryA("user32.dll");
  if (g_kernel32 == nullptr || g_user32 == nullptr) {
    std::fprintf(stderr, "cannot load kernel32 or user32\n");
    return 1;
  }
  // The copies below the processor's level, then mirelo.dll at its own.
  std::vector<std::pair<std::string, int>> modules;
  for (mirelo::simd::Level level : kCapped)
    if (level > mirelo::simd::kNone && level < top) modules.emplace_back(std::string("mirelo_") + LevelName(level) + ".dll", level);
  modules.emplace_back("mirelo.dll", top);
  Inputs in;
  std::printf("| %-22s | %-26s | %-6s | %-8s | %12s | %12s | %7s | %-10s |\n", "function", "workload", "level",
              "against", "other ns", "mirelo ns", "ratio", "target");
  std::printf("|%s|%s|%s|%s|%s|%s|%s|%s|\n", std::string(24, '-').c_str(), std::string(28, '-').c_str(),
              std::string(8, '-').c_str(), std::string(10, '-').c_str(), std::string(14, '-').c_str(),
              std::string(14, '-').c_str(), std::string(9, '-').c_str(), std::string(12, '-').c_str());
  for (const auto& [file, level] : modules) {
    if (!named(LevelName(level), !level_named)) continue;
    g_measured = {file.c_str(), LevelName(level), MapTarget(level), WidenTarget(level)};
    g_mirelo = LoadLibraryA(file.c_str());
    if (g_mirelo == nullptr) {
      std::fprintf(stderr, "cannot load %s\n", file.c_str());
      return 1;
    }
    if (named("identity", !group_named)) Identity();
    if (named("locale", !group_named)) Locale();
    if (named("conversions", !group_named)) Conversions(in);
    // The bridge hands its calls to mirelo.dll alone.
    if (named("bridge", !group_named) && file == "mirelo.dll") Bridge(in);
    if (named("compare", !group_named)) Comparison(in);
    if (named("characters", !group_named)) Characters(in);
  }
  std::printf("\n%d rows held to a ratio, %d below it\n", g_rows, g_slow);
  return 0;
}
