// Identity of the locale, on either back end.
#include <gtest/gtest.h>

#include "api.h"

namespace mtest {
namespace {

TEST(Identity, LanguageIsLatvianAndCharsetBaltic) {
  const Api& a = api();
  EXPECT_EQ(a.GetUserDefaultLangID(), 0x0426);
  EXPECT_EQ(a.GetSystemDefaultLangID(), 0x0426);
  EXPECT_EQ(a.GetANSICharset(), 186u);
}

}  // namespace
}  // namespace mtest
