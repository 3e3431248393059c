// The tool's line sort against a plain stable sort by CompareStringA: the
// same order where CompareStringA's order is transitive, and every line
// less than or equal to the next everywhere, on one thread and on several.
// Enough lines to be shared between threads, with long shared starts,
// lines that start other lines, repeats and zero bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "line_order.h"
#include "mirelo/exports.h"
#include "work.h"

namespace {

constexpr mirelo::DWORD kModes[] = {0, 1, 0x1000, 0x1001};

struct Text {
  std::string forms;  // each line ended by a zero byte
  std::vector<std::uint32_t> starts;
  std::vector<std::string> lines;
};

Text FromLines(std::vector<std::string> lines) {
  Text t;
  for (const std::string& line : lines) {
    t.starts.push_back(static_cast<std::uint32_t>(t.forms.size()));
    t.forms += line;
    t.forms += '\0';
  }
  t.starts.push_back(static_cast<std::uint32_t>(t.forms.size()));
  t.lines = std::move(lines);
  return t;
}

std::vector<std::string> Make(const std::string& every_start, unsigned seed, int count = 70000) {
  std::mt19937 engine(seed);
  auto rng = [&engine](unsigned n) { return static_cast<unsigned>(engine() % n); };
  // Sixteen and more bytes that many lines share, so that the sort reads
  // past its first eight and sixteen.
  const std::string starts[] = {"", "a", "aaaaaaaa", "aaaaaaaaaaaaaaaaa", "B\xE7rzi\xF2\xF0-Kalni\xF2\xF0 ", "co-op", "'"};
  const char pool[] = {'a', 'A', 'b', 'B', '-', '\'', '\0', '\xE0', '\xC0', ' ', 'z', '\xD0'};
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {  // by default past what one thread keeps
    std::string line = every_start + starts[rng(sizeof starts / sizeof starts[0])];
    for (unsigned k = rng(12); k > 0; --k) line += pool[rng(sizeof pool)];
    if (rng(4) == 0 && !lines.empty()) line = lines[rng(static_cast<unsigned>(lines.size()))];  // a repeat
    lines.push_back(line);
  }
  return lines;
}

int Compare(mirelo::DWORD flags, bool counted, const std::string& a, const std::string& b) {
  return mirelo::CompareStringA(0x0426, flags, a.c_str(), counted ? static_cast<int>(a.size()) : -1, b.c_str(),
                                counted ? static_cast<int>(b.size()) : -1);
}

// Whether CompareStringA orders this line with every other as a total
// order does: word sort is not transitive where lines start or end in
// hyphens and apostrophes (counted, where they hold any) or zero bytes.
bool Plain(mirelo::DWORD flags, bool counted, const std::string& line) {
  if ((flags & 0x1000) != 0) return true;
  const auto mark = [](char c) { return c == '-' || c == '\'' || c == '\0'; };
  if (counted) return std::none_of(line.begin(), line.end(), mark);
  return line.empty() || (!mark(line.front()) && !mark(line.back()) && line.find('\0') == std::string::npos);
}

std::vector<std::uint32_t> Numbers(const std::vector<mirelo_cli::OrderedLine>& order) {
  std::vector<std::uint32_t> lines;
  for (const mirelo_cli::OrderedLine& o : order) lines.push_back(o.line);
  return lines;
}

void Check(const std::vector<std::string>& lines) {
  const Text all = FromLines(lines);
  for (const mirelo::DWORD flags : kModes) {
    for (const bool counted : {false, true}) {
      // The lines on which CompareStringA is a total order, alone: there
      // only one order keeps equal lines in their input order.
      std::vector<std::string> plain_lines;
      for (const std::string& line : lines)
        if (Plain(flags, counted, line)) plain_lines.push_back(line);
      const Text plain = FromLines(plain_lines);
      std::vector<std::uint32_t> expected(plain.lines.size());
      for (std::uint32_t i = 0; i < expected.size(); ++i) expected[i] = i;
      std::stable_sort(expected.begin(), expected.end(), [&](std::uint32_t a, std::uint32_t b) {
        return Compare(flags, counted, plain.lines[a], plain.lines[b]) == 1;
      });
      for (const unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(testing::Message() << "flags " << flags << (counted ? " counted" : "") << ", threads "
                                        << threads);
        EXPECT_EQ(Numbers(mirelo_cli::OrderLines(plain.forms.data(), plain.starts, flags, counted, threads)),
                  expected);
        // All the lines: each once, each less than or equal to the next.
        const std::vector<mirelo_cli::OrderedLine> order =
            mirelo_cli::OrderLines(all.forms.data(), all.starts, flags, counted, threads);
        ASSERT_EQ(order.size(), all.lines.size());
        std::vector<bool> seen(order.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
          const std::uint32_t line = order[i].line;
          ASSERT_LT(line, seen.size());
          ASSERT_FALSE(seen[line]) << "line " << line << " twice";
          seen[line] = true;
          ASSERT_EQ(order[i].at, all.starts[line]);
          if (i > 0) {
            ASSERT_NE(Compare(flags, counted, all.lines[order[i - 1].line], all.lines[line]), 3) << "at " << i;
          }
        }
      }
    }
  }
}

TEST(LineOrder, AgreesWithAStableSortByCompareString) { Check(Make("", 1257)); }

// Every line shares its first 24 bytes: the first keys are all the same,
// and the lines are shared between threads only by what follows.
TEST(LineOrder, LinesThatShareTheirStartsAreSharedByWhatFollows) { Check(Make("abcdefghijklmnopqrstuvwx", 426)); }

// The entries are sorted by their keys' bytes from 64 lines on, and by
// comparing keys below: ranges on each side of it, of lines that share
// all but the last bytes of a key or none, or repeat one another, so that the bytes are dealt at each place in the key and
// lines with the same weights come out of the deal in some order.
TEST(LineOrder, RangesOnEachSideOfTheByteSort) {
  const std::vector<std::string> ends = {"a", "b", "A", "c", "\xE0", "aa", "", "b-", "z"};
  for (const int count : {2, 63, 64, 65, 200}) {
    for (const std::string& start : {std::string(""), std::string("abcdef"), std::string("abcdefg"), std::string("abcdefgh")}) {
      SCOPED_TRACE(testing::Message() << count << " lines after \"" << start << "\"");
      std::vector<std::string> lines;
      for (int i = 0; i < count; ++i)
        lines.push_back(start + ends[static_cast<std::size_t>(i * 7 % 9)] + ends[static_cast<std::size_t>(i % 4)]);
      Check(lines);
    }
    SCOPED_TRACE(testing::Message() << count << " lines of random repeats");
    Check(Make("", static_cast<unsigned>(count), count));
  }
}

// One word in every mix of cases, its hyphen and apostrophe inside it,
// on enough lines that the halves of its run of the same weights are
// sorted on threads of their own, twice over at 8 threads: ignoring case,
// CompareStringA finds the lines equal, and they stay in their input
// order whatever merge of two threads' halves they cross.
TEST(LineOrder, EqualLinesKeepTheirOrderAcrossThreads) {
  const std::string word = "b\xE7rzi\xF2\xF0-o'kalni\xF2\xF0";
  std::mt19937 engine(1251);
  std::vector<std::string> lines(2 * mirelo_cli::kShareAt + 1, word);
  for (std::string& line : lines)
    for (char& c : line)
      if (c != '-' && c != '\'' && engine() % 2 == 0) c = static_cast<char>(c - 0x20);  // its capital
  const Text text = FromLines(lines);
  for (const mirelo::DWORD flags : {0x1u, 0x1001u}) {
    for (const bool counted : {false, true}) {
      std::vector<std::uint32_t> expected(lines.size());
      for (std::uint32_t i = 0; i < expected.size(); ++i) expected[i] = i;
      std::stable_sort(expected.begin(), expected.end(), [&](std::uint32_t a, std::uint32_t b) {
        return Compare(flags, counted, lines[a], lines[b]) == 1;
      });
      for (const unsigned threads : {1u, 2u, 8u}) {
        SCOPED_TRACE(testing::Message() << "flags " << flags << (counted ? " counted" : "") << ", threads " << threads);
        EXPECT_EQ(Numbers(mirelo_cli::OrderLines(text.forms.data(), text.starts, flags, counted, threads)), expected);
      }
    }
  }
}

}  // namespace
