// The lookup text of WideCharToMultiByte: built once, on the first accepted
// call, never searched half built, emptied by the release hook. Run under
// ThreadSanitizer by the tsan preset.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "mirelo/core.h"
#include "mirelo/exports.h"

namespace {

using mirelo::WCHAR;

TEST(WideLookupText, BuiltOnlyByAnAcceptedWideCharToMultiByte) {
  mirelo::ReleaseWideLookupText();
  ASSERT_FALSE(mirelo::WideLookupTextIsBuilt());

  WCHAR wide[4];
  char bytes[4];
  mirelo::BOOL used = 7;
  EXPECT_EQ(mirelo::MultiByteToWideChar(0, 0, "ab", -1, wide, 4), 3);
  EXPECT_EQ(mirelo::WideCharToMultiByte(1252, 0, wide, -1, bytes, 4, nullptr, &used), 0);
  EXPECT_FALSE(mirelo::WideLookupTextIsBuilt());
  EXPECT_EQ(used, 7);

  // A call that converts nothing still builds it.
  EXPECT_EQ(mirelo::WideCharToMultiByte(1257, 0, wide, 0, bytes, 4, nullptr, &used), 0);
  EXPECT_EQ(used, 0);
  EXPECT_TRUE(mirelo::WideLookupTextIsBuilt());

  mirelo::ReleaseWideLookupText();
  EXPECT_FALSE(mirelo::WideLookupTextIsBuilt());
  mirelo::ReleaseWideLookupText();  // releasing an empty text does nothing
  EXPECT_FALSE(mirelo::WideLookupTextIsBuilt());

  // Rebuilt after a release, with the same answers.
  const WCHAR src[] = {0x0100, 0x0161, 0x20AC, 0};
  EXPECT_EQ(mirelo::WideCharToMultiByte(0, 0, src, -1, bytes, 4, nullptr, &used), 4);
  EXPECT_STREQ(bytes, "\xC2\xF0\x80");
  EXPECT_EQ(used, 0);
}

// Threads released together make the first call on an empty text; every
// one of them must see the whole text. Repeated over many release cycles.
TEST(WideLookupText, RacingFirstCallsAllSeeTheWholeText) {
  constexpr int kThreads = 8;
  constexpr int kCycles = 200;
  std::vector<WCHAR> all(256);
  std::vector<char> expected(256);
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    ASSERT_EQ(mirelo::MultiByteToWideChar(0, 0, &c, 1, &all[static_cast<size_t>(b)], 1), 1);
    expected[static_cast<size_t>(b)] = c;
  }
  std::atomic<int> wrong{0};
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    mirelo::ReleaseWideLookupText();
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        ready.fetch_add(1);
        while (ready.load() < kThreads) {
        }
        char out[256];
        mirelo::BOOL used = 7;
        const int n = mirelo::WideCharToMultiByte(1257, 0, all.data(), 256, out, 256, nullptr, &used);
        if (n != 256 || used != 0 || std::memcmp(out, expected.data(), 256) != 0) wrong.fetch_add(1);
      });
    }
    for (auto& t : threads) t.join();
  }
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
