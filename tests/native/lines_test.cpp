// The lines of a text, found on one thread or with the text cut into parts
// for several: where each line starts, against the lines the text was made
// of, on each side of the size at which it is cut.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "lines.h"

namespace {

using mirelo_cli::kSplitAt;
using mirelo_cli::Lines;

struct Made {
  std::string text;
  std::vector<std::uint32_t> starts;  // and where a next line would start
};

// `size` bytes of lines of 0 to `longest` bytes, each ended by a newline,
// but for the last when `open`.
Made Make(std::size_t size, std::size_t longest, bool open, unsigned seed) {
  std::minstd_rand engine(seed);
  Made m;
  while (m.text.size() < size) {
    m.starts.push_back(static_cast<std::uint32_t>(m.text.size()));
    const std::size_t length = std::min<std::size_t>(engine() % (longest + 1), size - m.text.size() - 1);
    m.text.append(length, static_cast<char>('a' + engine() % 26));
    m.text += '\n';
  }
  if (open && !m.text.empty()) m.text.back() = 'z';
  m.starts.push_back(static_cast<std::uint32_t>(m.text.size() + (open ? 1 : 0)));
  return m;
}

void Expect(const Made& m, unsigned threads) {
  Lines lines(m.text, threads);
  ASSERT_EQ(lines.size(), m.starts.size() - 1);
  EXPECT_EQ(lines.TakeStarts(), m.starts);
}

TEST(Lines, StartOnOneThreadAndOnSeveral) {
  for (const std::size_t size : {kSplitAt - 1, kSplitAt, kSplitAt + 1})
    for (const std::size_t longest : {0, 40})  // 0: every byte a newline
      for (const bool open : {false, true}) {
        const Made m = Make(size, longest, open, static_cast<unsigned>(size + longest));
        for (const unsigned threads : {1u, 2u, 3u, 8u}) {
          SCOPED_TRACE(testing::Message() << size << " bytes, lines up to " << longest << (open ? ", open" : "")
                                          << ", " << threads << " threads");
          Expect(m, threads);
        }
      }
}

TEST(Lines, OneLongLineAndNone) {
  Made one;
  one.text.assign(kSplitAt + 3, 'x');
  one.starts = {0, static_cast<std::uint32_t>(kSplitAt + 4)};
  Made none;
  none.starts = {0};
  Made newline{"\n", {0, 1}};
  for (const unsigned threads : {1u, 2u, 8u}) {
    Expect(one, threads);
    Expect(none, threads);
    Expect(newline, threads);
  }
}

}  // namespace
