// Load and unload cycles: this program holds no lasting reference to
// mirelo.dll, so every FreeLibrary really detaches the module.
#include <windows.h>

#include <gtest/gtest.h>

#include "api.h"
#include "dll.h"

namespace mtest {
namespace {

void CheckAnswers(const Binding& b) {
  EXPECT_EQ(Call(b, kGetUserDefaultLangID, {}) & 0xFFFF, 0x0426u);
  EXPECT_EQ(Call(b, kGetSystemDefaultLangID, {}) & 0xFFFF, 0x0426u);
  EXPECT_EQ(Call(b, kGetANSICharset, {}), 186u);
}

TEST(Lifecycle, LoadCallUnloadInALoop) {
  for (int cycle = 0; cycle < 100; ++cycle) {
    HMODULE m = LoadLibraryA("mirelo.dll");
    ASSERT_NE(m, nullptr) << "cycle " << cycle;
    Binding b{};
    ASSERT_TRUE(Bind(m, b));
    CheckAnswers(b);
    ASSERT_TRUE(FreeLibrary(m));
    ASSERT_EQ(GetModuleHandleA("mirelo.dll"), nullptr) << "cycle " << cycle << ": module still attached";
  }
}

TEST(Lifecycle, LoadAndUnloadWithNoCallInBetween) {
  for (int cycle = 0; cycle < 20; ++cycle) {
    HMODULE m = LoadLibraryA("mirelo.dll");
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(FreeLibrary(m));
  }
  HMODULE m = LoadLibraryA("mirelo.dll");
  Binding b{};
  ASSERT_TRUE(Bind(m, b));
  CheckAnswers(b);
  FreeLibrary(m);
}

struct Race {
  const Binding* binding;
  HANDLE start;
  const WCHAR* units;  // all 256 units of the code page, in byte order
  LONG wrong;
};

::DWORD WINAPI FirstConversion(LPVOID arg) {
  auto* race = static_cast<Race*>(arg);
  WaitForSingleObject(race->start, INFINITE);
  char out[256];
  BOOL used = 7;
  const std::uint32_t n = Call(*race->binding, kWideCharToMultiByte,
                               {1257, 0, Slot(race->units), 256, Slot(out), 256, 0, Slot(&used)});
  bool ok = n == 256 && used == 0;
  for (int b = 0; b < 256; ++b) ok = ok && static_cast<unsigned char>(out[b]) == b;
  if (!ok) InterlockedIncrement(&race->wrong);
  return 0;
}

// Threads released together make the first WideCharToMultiByte call of a
// freshly loaded module, which builds its lookup text; each unload releases
// it and the next load starts empty again.
TEST(Lifecycle, RacingFirstConversionsInFreshlyLoadedModules) {
  constexpr int kCycles = 60;
  constexpr int kThreads = 8;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    HMODULE m = LoadLibraryA("mirelo.dll");
    ASSERT_NE(m, nullptr);
    Binding b{};
    ASSERT_TRUE(Bind(m, b));
    const std::vector<WCHAR> units = AllUnits(b);
    Race race{&b, CreateEventA(nullptr, TRUE, FALSE, nullptr), units.data(), 0};
    RunThreads(kThreads, FirstConversion, &race, race.start);
    CloseHandle(race.start);
    EXPECT_EQ(race.wrong, 0) << "cycle " << cycle;
    ASSERT_TRUE(FreeLibrary(m));
    ASSERT_EQ(GetModuleHandleA("mirelo.dll"), nullptr);
  }
}

}  // namespace
}  // namespace mtest
