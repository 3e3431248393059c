// The DLL entry point, compiled natively: every reason answers 1, thread
// notifications change nothing, and process detach empties the lookup text
// (and has nothing to do when it was never built).
#include <gtest/gtest.h>

#include "mirelo/core.h"
#include "mirelo/exports.h"

extern "C" int DllMainCRTStartup(void* module, unsigned reason, void* reserved);

namespace {

constexpr unsigned kProcessDetach = 0, kProcessAttach = 1, kThreadAttach = 2, kThreadDetach = 3;

void BuildLookupText() {
  const mirelo::WCHAR a[] = {u'a', 0};
  char out[2];
  ASSERT_EQ(mirelo::WideCharToMultiByte(0, 0, a, -1, out, 2, nullptr, nullptr), 2);
}

TEST(EntryPoint, EveryReasonAnswersOne) {
  for (unsigned reason : {kProcessAttach, kThreadAttach, kThreadDetach, kProcessDetach, 7u})
    EXPECT_EQ(DllMainCRTStartup(nullptr, reason, nullptr), 1) << reason;
}

TEST(EntryPoint, ProcessDetachReleasesWhatWasBuilt) {
  mirelo::ReleaseWideLookupText();
  EXPECT_EQ(DllMainCRTStartup(nullptr, kProcessAttach, nullptr), 1);
  EXPECT_FALSE(mirelo::WideLookupTextIsBuilt());  // attach builds nothing
  BuildLookupText();
  ASSERT_TRUE(mirelo::WideLookupTextIsBuilt());
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(DllMainCRTStartup(nullptr, kThreadAttach, nullptr), 1);
    EXPECT_EQ(DllMainCRTStartup(nullptr, kThreadDetach, nullptr), 1);
  }
  EXPECT_TRUE(mirelo::WideLookupTextIsBuilt()) << "thread notifications must change nothing";
  EXPECT_EQ(DllMainCRTStartup(nullptr, kProcessDetach, nullptr), 1);
  EXPECT_FALSE(mirelo::WideLookupTextIsBuilt());
  // Attached and detached again with no call in between: nothing to release.
  EXPECT_EQ(DllMainCRTStartup(nullptr, kProcessAttach, nullptr), 1);
  EXPECT_FALSE(mirelo::WideLookupTextIsBuilt());
  EXPECT_EQ(DllMainCRTStartup(nullptr, kProcessDetach, nullptr), 1);
  EXPECT_FALSE(mirelo::WideLookupTextIsBuilt());
}

}  // namespace
