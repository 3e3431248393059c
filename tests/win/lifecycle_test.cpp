// Load and unload cycles: this program holds no lasting reference to
// mirelo.dll, so every FreeLibrary really detaches the module.
#include <windows.h>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace mtest
