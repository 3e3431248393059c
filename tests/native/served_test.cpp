// mirelo's own DLLs told by the names that an import table or an export
// directory gives them: any case, with or without a folder and ".dll".
#include <gtest/gtest.h>

#include <string>

#include "dlls.h"

namespace {

TEST(Served, OwnDllsByTheirNames) {
  using served::IsBridgeDll;
  using served::IsMireloDll;
  using served::IsOwnDll;
  const struct {
    const char* name;
    bool mirelo, bridge, own;
  } cases[] = {
      {"mirelo.dll", true, false, true},
      {"MIRELO", true, false, true},
      {"C:\\Program Files\\App\\Mirelo.DLL", true, false, true},
      {"mirelo-bridge", false, true, true},
      {"plugins/mirelo-bridge.dll", false, true, true},
      {"mirelo-reach.dll", false, false, true},
      {"Mirelo-Reach", false, false, true},
      {"mirelo2.dll", false, false, false},
      {"mirelo.d", false, false, false},
      {"mirelo-reach.exe", false, false, false},
      {"mirelo.dll\\", false, false, false},
      {"kernel32.dll", false, false, false},
      {"", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(served::IsMireloDll(c.name), c.mirelo);
    EXPECT_EQ(served::IsBridgeDll(c.name), c.bridge);
    EXPECT_EQ(served::IsOwnDll(c.name), c.own);
  }
}

}  // namespace
