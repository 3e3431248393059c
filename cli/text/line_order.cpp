// Sorting lines as CompareStringA orders them. Each line is weighed once
// (SortKeyPart); the weights order the lines wherever they differ, and
// CompareStringA itself orders each run of lines with the same weights
// (the sort of weight_sort.h).
#include "line_order.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "lines.h"
#include "weight_sort.h"
#include "work.h"

namespace mirelo_cli {

using line_sort::Entry;
using line_sort::KeyAt;
using line_sort::Sorter;

std::vector<OrderedLine> OrderLines(const char* forms, const std::vector<std::uint32_t>& starts, mirelo::DWORD flags,
                                    bool counted, unsigned threads) {
  const std::size_t n = starts.size() - 1;
  const auto length = [&](std::size_t line) { return static_cast<std::int32_t>(starts[line + 1] - starts[line] - 1); };
  // A host holds its strings zero-terminated and passes -1; --counted
  // passes each line's length instead.
  const auto count = [&](std::size_t line) { return counted ? length(line) : -1; };
  // Each line's weights where its form stands in `forms`, ended by a zero.
  // Counted lines under word sort have no weights and are all left to
  // CompareStringA.
  // Neither is cleared first: the weighing writes each line's slot of the
  // weights whole (SortKeyPart fills all it is given) and each entry, and
  // so touches their pages first on the threads that weigh, side by side.
  std::unique_ptr<char[]> weights(new char[starts[n]]);
  const std::unique_ptr<Entry[]> entries(new Entry[n]);
  PreferLargePages(weights.get(), starts[n]);
  PreferLargePages(entries.get(), n * sizeof(Entry));
  // Each share of the lines is weighed, and counted by its lines' first
  // weight; then each line's entry is dealt into the run of its first
  // weight, the runs in the order of it and in each run the shares in
  // theirs. So the sort starts from runs that it need not deal itself,
  // and that the threads can take apart at once.
  const std::size_t shares = SharesOf(n, threads);
  std::vector<std::array<std::size_t, 256>> next(shares, std::array<std::size_t, 256>{});
  InShares(n, threads, [&](std::size_t k, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      const std::uint32_t at = starts[i];
      mirelo::SortKeyPart(flags, forms + at, count(i), 0, reinterpret_cast<mirelo::BYTE*>(weights.get() + at),
                          static_cast<std::size_t>(length(i)) + 1);
      ++next[k][static_cast<unsigned char>(weights[at])];
    }
  });
  std::vector<std::size_t> bounds{0};  // where each run that has lines ends, after a 0
  for (std::size_t b = 0, at = 0; b < 256; ++b) {
    for (std::array<std::size_t, 256>& share : next) {
      const std::size_t lines = share[b];
      share[b] = at;
      at += lines;
    }
    if (at != bounds.back()) bounds.push_back(at);
  }
  InShares(n, threads, [&](std::size_t k, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      const std::uint32_t at = starts[i];
      const std::uint64_t key = KeyAt(&weights[at]);
      entries[next[k][static_cast<std::size_t>(key >> 56)]++] = {key, at, static_cast<std::uint32_t>(i)};
    }
  });
  const auto less = [&](const Entry& a, const Entry& b) {
    return mirelo::CompareStringA(kLatvian, flags, forms + a.at, count(a.line), forms + b.at, count(b.line)) == mirelo::kLessThan;
  };
  const auto same = [&](const Entry& a, const Entry& b) {
    return length(a.line) == length(b.line) &&
           std::memcmp(forms + a.at, forms + b.at, static_cast<std::size_t>(length(a.line))) == 0;
  };
  Sorter<decltype(less), decltype(same)>(weights.get(), less, same)
      .RunEach(entries.get(), bounds, 0, bounds.size() - 1, threads);
  weights.reset();  // before the order takes its room
  std::vector<OrderedLine> order(n);
  InShares(n, threads, [&](std::size_t, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) order[i] = {entries[i].at, entries[i].line};
  });
  return order;
}

}  // namespace mirelo_cli
