// The merge sort that orders each run of lines with the same weights by
// CompareStringA, for the line order (line_order.cpp).
#pragma once

#include <algorithm>
#include <cstddef>

#include "key_sort.h"
#include "work.h"

namespace mirelo_cli {
namespace line_sort {

// Merges the sorted runs [a, mid) and [mid, b) into out, the first run's
// entry first where `less` does not put the second's before it.
template <class Less>
void MergeRuns(const Entry* a, const Entry* mid, const Entry* b, Entry* out, const Less& less) {
  const Entry* j = mid;
  while (a != mid && j != b) *out++ = less(*j, *a) ? *j++ : *a++;
  out = std::copy(a, mid, out);
  std::copy(j, b, out);
}

// A stable merge sort of [first, last) by `less`, which need not be
// transitive: CompareStringA's word sort is not, where strings start or
// end in apostrophes and hyphens. Every step is bounded by the range,
// whatever `less` answers; `room` holds last - first entries. The halves
// share the threads when there are enough lines.
template <class Less>
void MergeSort(Entry* first, Entry* last, Entry* room, const Less& less, unsigned threads) {
  const auto n = static_cast<std::size_t>(last - first);
  if (n <= 16) {
    for (std::size_t i = 1; i < n; ++i) {
      const Entry e = first[i];
      std::size_t j = i;
      for (; j > 0 && less(e, first[j - 1]); --j) first[j] = first[j - 1];
      first[j] = e;
    }
    return;
  }
  Entry* const mid = first + n / 2;
  if (SharesOf(n, threads) > 1) {
    InTwo(
        threads, [&](unsigned t) { MergeSort(mid, last, room + n / 2, less, t); },
        [&](unsigned t) { MergeSort(first, mid, room, less, t); });
  } else {
    MergeSort(first, mid, room, less, 1);
    MergeSort(mid, last, room + n / 2, less, 1);
  }
  MergeRuns(first, mid, last, room, less);
  std::copy(room, room + n, first);
}

}  // namespace line_sort
}  // namespace mirelo_cli
