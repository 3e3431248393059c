// The code page number in its two places: the core parses it from the
// locale's value in its table, the tool and the bridge take it from
// facts.h. Both must be the ANSI code page that the oracle gives the
// locale.
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "code_page.h"
#include "mirelo/facts.h"
#include "oracle.h"

namespace {

unsigned OracleCodePage() {
  for (const auto& v : oracle::kLocaleValues)
    if (v.item == mirelo::kLocaleIDefaultAnsiCodePage)
      return static_cast<unsigned>(std::strtoul(reinterpret_cast<const char*>(v.bytes), nullptr, 10));
  throw std::logic_error("the oracle has no ANSI code page");
}

TEST(CodePage, TheTableAndTheFactsGiveTheLocalesOwn) {
  const unsigned expected = OracleCodePage();
  EXPECT_EQ(mirelo::AcceptedCodePage(), expected);
  EXPECT_EQ(mirelo::kLatvianCodePage, expected);
}

}  // namespace
