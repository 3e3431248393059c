// Stress through the real loader: fresh processes whose threads race their
// first WideCharToMultiByte, and hundreds of load/unload cycles with calls
// in between while threads start and end. Every call goes through the
// probe (stack cleanup, last-error) and every answer is checked.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dll.h"

namespace mtest {
namespace {

constexpr int kChildren = 20;
constexpr int kRaceThreads = 32;
constexpr int kCycles = 500;

struct Shared {
  const Binding* binding;
  const mirelo::WCHAR* units;
  HANDLE start;
  volatile LONG wrong;
};

bool ConvertsBack(const Binding& b, const mirelo::WCHAR* units) {
  char out[256];
  BOOL used = 7;
  const std::uint32_t n =
      Call(b, kWideCharToMultiByte, {1257, 0, Slot(units), 256, Slot(out), 256, 0, Slot(&used)});
  if (n != 256 || used != 0) return false;
  for (int i = 0; i < 256; ++i)
    if (static_cast<unsigned char>(out[i]) != i) return false;
  return true;
}

::DWORD WINAPI Racer(LPVOID arg) {
  auto* s = static_cast<Shared*>(arg);
  if (s->start) WaitForSingleObject(s->start, INFINITE);
  bool ok = ConvertsBack(*s->binding, s->units);
  char buf[16];
  ok = ok && Call(*s->binding, kGetLocaleInfoA, {0x0426, 0x0002, Slot(buf), 16}) == 8;
  ok = ok && Call(*s->binding, kCompareStringA, {0, 0, Slot("co-op"), 0xFFFFFFFFu, Slot("coop"), 0xFFFFFFFFu}) == 1;
  if (!ok) InterlockedIncrement(&s->wrong);
  return 0;
}

// One child process: a fresh module whose first conversion is raced, then
// load/unload cycles with thread storms. Returns the number of wrong answers.
int ChildMain() {
  LONG wrong = 0;
  {
    HMODULE m = LoadLibraryA("mirelo.dll");
    Binding b{};
    if (m == nullptr || !Bind(m, b)) return 1000;
    // The units come from MultiByteToWideChar, which leaves the lookup text empty.
    const std::vector<mirelo::WCHAR> units = AllUnits(b);
    Shared s{&b, units.data(), CreateEventA(nullptr, TRUE, FALSE, nullptr), 0};
    RunThreads(kRaceThreads, Racer, &s, s.start);
    CloseHandle(s.start);
    wrong += s.wrong;
    FreeLibrary(m);
  }
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    HMODULE m = LoadLibraryA("mirelo.dll");
    Binding b{};
    if (m == nullptr || !Bind(m, b)) return 1000;
    const std::vector<mirelo::WCHAR> units = AllUnits(b);
    Shared s{&b, units.data(), nullptr, 0};
    // A storm of short threads (attach and detach notifications) while calls run.
    if (!ConvertsBack(b, units.data())) ++wrong;
    RunThreads(4, Racer, &s);
    wrong += s.wrong;
    if (!ConvertsBack(b, units.data())) ++wrong;
    FreeLibrary(m);
    if (GetModuleHandleA("mirelo.dll") != nullptr) ++wrong;
  }
  return static_cast<int>(wrong) + (::testing::Test::HasFailure() ? 1 : 0);
}

TEST(Stress, FreshProcessesRaceAndCycle) {
  char self[MAX_PATH];
  ASSERT_GT(GetModuleFileNameA(nullptr, self, MAX_PATH), 0u);
  std::vector<PROCESS_INFORMATION> children;
  for (int i = 0; i < kChildren; ++i) {
    std::string cmd = std::string("\"") + self + "\" --child";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    children.push_back(pi);
  }
  for (size_t i = 0; i < children.size(); ++i) {
    WaitForSingleObject(children[i].hProcess, INFINITE);
    ::DWORD code = 1;
    GetExitCodeProcess(children[i].hProcess, &code);
    EXPECT_EQ(code, 0u) << "child " << i << " saw wrong answers";
    CloseHandle(children[i].hProcess);
    CloseHandle(children[i].hThread);
  }
}

}  // namespace
}  // namespace mtest

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--child") == 0) return mtest::ChildMain();
  return RUN_ALL_TESTS();
}
