// The sort of the lines' entries that the line order runs: by their
// weights eight bytes at a time, and each run of the same weights by
// CompareStringA (line_order.cpp).
//
// The weights are sorted eight bytes at a time: a line carries the eight
// from the place the sort has reached as one number, lines are sorted by
// that number, and only a group that shares it reads its next eight. So
// the weights, which lie all over memory, are read about once per line and
// group rather than once per comparison.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "key_sort.h"
#include "merge_sort.h"
#include "work.h"

namespace mirelo_cli {
namespace line_sort {

// A group of fewer lines than this that share their weights so far is
// finished by comparing the rest of their weights whole.
constexpr std::ptrdiff_t kSmallGroup = 32;

// Eight bytes of weights from `p` as one key, the first the highest;
// zeros after the weights' zero end.
inline std::uint64_t KeyAt(const char* p) {
  std::uint64_t key = 0;
  for (int k = 0; k < 8; ++k) {
    const auto b = static_cast<unsigned char>(p[k]);
    key |= std::uint64_t{b} << (56 - 8 * k);
    if (b == 0) break;
  }
  return key;
}

// Whether a key holds the weights' zero end: no weight but the end is 0.
inline bool Ends(std::uint64_t key) { return (key & 0xFF) == 0; }

struct ByLine {
  bool operator()(const Entry& a, const Entry& b) const { return a.line < b.line; }
};

// Sorts entries by their weights, and each run of the same weights by
// `less` (CompareStringA's order), with no recursion that grows with the
// input: long shared weights are followed in a loop. `same` tells lines
// of the same bytes, which CompareStringA finds equal.
template <class Less, class Same>
class Sorter {
 public:
  Sorter(const char* weights, const Less& less, const Same& same) : weights_(weights), less_(less), same_(same) {}

  // Sorts [first, last), whose lines share their weights before byte
  // 8 * depth and hold the next eight in their keys.
  void Run(Entry* first, Entry* last, std::size_t depth, unsigned threads) const {
    std::vector<Task> todo{{first, last, depth}};
    Drain(todo, threads);
  }

  // Sorts the runs [bounds[i], bounds[i + 1]) of `entries` for i in
  // [from, to), each of lines that share their first weight, the runs in
  // the order of it. While there are threads to spare, the runs are cut
  // in two where one gives way to the next nearest the middle, and each
  // part takes a thread of its own with half of them; a run is only cut
  // by Run.
  void RunEach(Entry* entries, const std::vector<std::size_t>& bounds, std::size_t from, std::size_t to,
               unsigned threads) const {
    const std::size_t size = bounds[to] - bounds[from];
    if (to - from > 1 && SharesOf(size, threads) > 1) {
      const std::size_t middle = bounds[from] + size / 2;
      // The first bound past the middle, or the one before it where that is nearer.
      std::size_t cut = static_cast<std::size_t>(
          std::upper_bound(bounds.begin() + static_cast<std::ptrdiff_t>(from) + 1,
                           bounds.begin() + static_cast<std::ptrdiff_t>(to), middle) - bounds.begin());
      if (cut == to || (cut - 1 > from && middle - bounds[cut - 1] < bounds[cut] - middle)) --cut;
      InTwo(
          threads, [&](unsigned t) { RunEach(entries, bounds, cut, to, t); },
          [&](unsigned t) { RunEach(entries, bounds, from, cut, t); });
      return;
    }
    for (std::size_t i = from; i < to; ++i) Run(entries + bounds[i], entries + bounds[i + 1], 0, threads);
  }

 private:
  struct Task {
    Entry* first;
    Entry* last;
    std::size_t depth;
  };

  // Sorts the ranges of `todo` and those they leave to sort. A large range,
  // while there are threads to spare, is cut in two: a thread of its own
  // sorts the first part with half the threads; this one goes on with the
  // rest of `todo`, the second part first, with the others. The calls nest
  // no deeper than the threads can be halved.
  void Drain(std::vector<Task>& todo, unsigned threads) const {
    std::vector<Entry> room;
    while (!todo.empty()) {
      const Task t = todo.back();
      todo.pop_back();
      if (SharesOf(static_cast<std::size_t>(t.last - t.first), threads) > 1) {
        Entry* const mid = Split(t.first, t.last);
        if (mid != t.last) {
          todo.push_back({mid, t.last, t.depth});
          InTwo(
              threads, [&](unsigned rest) { Drain(todo, rest); },
              [&](unsigned given) { Run(t.first, mid, t.depth, given); });
          return;
        }
      }
      SortByKey(t.first, t.last);
      for (Entry* g = t.first; g != t.last;) {
        Entry* h = g + 1;
        while (h != t.last && h->key == g->key) ++h;
        if (h - g > 1) {
          if (Ends(g->key)) {
            std::sort(g, h, ByLine());  // back in their input order
            SameWeights(g, h, room, threads);
          } else if (h - g < kSmallGroup) {
            Finish(g, h, t.depth + 1, room);
          } else {
            Refill(g, h, t.depth + 1);
            todo.push_back({g, h, t.depth + 1});
          }
        }
        g = h;
      }
    }
  }

  // Parts [first, last) by a key from the middle of a sample: the entries
  // before the place returned have smaller keys than those from it on.
  // Returns last when all the keys are the same.
  static Entry* Split(Entry* first, Entry* last) {
    constexpr std::uint64_t kSample = 1023;
    const auto n = static_cast<std::uint64_t>(last - first);
    std::uint64_t sample[kSample];
    for (std::uint64_t i = 0; i < kSample; ++i)  // the middles of kSample equal parts
      sample[i] = first[static_cast<std::ptrdiff_t>(n * (2 * i + 1) / (2 * kSample))].key;
    // Split where one key of the sample gives way to the next, nearest its
    // middle: the lines of one key stay on one side, and where many share
    // a key, the median's would otherwise all fall on one.
    std::sort(sample, sample + kSample);
    std::uint64_t pivot = sample[kSample / 2], off = kSample;
    for (std::uint64_t i = 1; i < kSample; ++i) {
      const std::uint64_t from_middle = 2 * i > kSample ? 2 * i - kSample : kSample - 2 * i;
      if (sample[i] != sample[i - 1] && from_middle < off) {
        off = from_middle;
        pivot = sample[i];
      }
    }
    Entry* mid = std::partition(first, last, [pivot](const Entry& e) { return e.key < pivot; });
    // The pivot was the smallest key: the entries with it come first.
    if (mid == first) mid = std::partition(first, last, [pivot](const Entry& e) { return e.key <= pivot; });
    return mid;
  }

  // The keys of [g, h) from byte 8 * depth of their weights.
  void Refill(Entry* g, const Entry* h, std::size_t depth) const {
    const std::size_t from = 8 * depth;
    for (Entry* e = g; e != h; ++e) {
      if (static_cast<std::size_t>(h - e) > kAhead) Prefetch(weights_ + e[kAhead].at + from);
      e->key = KeyAt(weights_ + e->at + from);
    }
  }

  // Sorts a small group [g, h), whose lines share their weights before
  // byte 8 * depth, by the rest of their weights and then each run of the
  // same weights.
  void Finish(Entry* g, Entry* h, std::size_t depth, std::vector<Entry>& room) const {
    const std::size_t from = 8 * depth;
    const auto rest = [this, from](const Entry& e) { return weights_ + e.at + from; };
    for (const Entry* e = g; e != h; ++e) Prefetch(rest(*e));
    std::sort(g, h, [&rest](const Entry& a, const Entry& b) {
      const int c = std::strcmp(rest(a), rest(b));
      return c != 0 ? c < 0 : a.line < b.line;
    });
    for (Entry* a = g; a != h;) {
      Entry* b = a + 1;
      while (b != h && std::strcmp(rest(*a), rest(*b)) == 0) ++b;
      if (b - a > 1) SameWeights(a, b, room, 1);
      a = b;
    }
  }

  // Orders [g, h), lines with the same weights in their input order, by
  // CompareStringA. Where two lines' weights differ, CompareStringA orders
  // them as their weights; where they are the same, no merge step puts a
  // line right after one that it is less than. So each line comes out less
  // than or equal to the next by CompareStringA, also where its word sort
  // is not transitive and no order agrees with it on every pair.
  // Where all of them are the same bytes (a line repeated), their input
  // order is that order already, and CompareStringA is not asked.
  void SameWeights(Entry* g, Entry* h, std::vector<Entry>& room, unsigned threads) const {
    if (std::all_of(g + 1, h, [this, g](const Entry& e) { return same_(*g, e); })) return;
    room.resize(static_cast<std::size_t>(h - g));
    MergeSort(g, h, room.data(), less_, threads);
  }

  const char* weights_;
  const Less& less_;
  const Same& same_;
};

}  // namespace line_sort
}  // namespace mirelo_cli
