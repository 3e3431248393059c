// Entries sorted by their keys' bytes, in place.
#include "key_sort.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace mirelo_cli {
namespace line_sort {
namespace {

// A range of fewer entries than this is sorted by comparing keys; a
// larger one by their bytes, a byte at a time.
constexpr std::ptrdiff_t kRadixAt = 64;

}  // namespace

void SortByKey(Entry* first, Entry* last) {
  if (last - first < kRadixAt) {
    std::sort(first, last, ByKey());
    return;
  }
  std::uint64_t differ = 0;
  for (const Entry* e = first; e != last; ++e) differ |= e->key ^ first->key;
  if (differ == 0) return;
  const int shift = (63 - __builtin_clzll(differ)) & ~7;
  const auto byte = [shift](const Entry& e) { return static_cast<unsigned>(e.key >> shift) & 0xFF; };
  std::size_t count[256] = {};
  for (const Entry* e = first; e != last; ++e) ++count[byte(*e)];
  Entry* end[256];  // where each run ends
  Entry* next[256];  // its next place not yet filled
  Entry* at = first;
  for (int b = 0; b < 256; ++b) {
    next[b] = at;
    at += count[b];
    end[b] = at;
  }
  // Each entry is swapped into its run's next place until the place holds
  // one of its own; the places before next[b] hold run b's.
  for (int b = 0; b < 256; ++b) {
    while (next[b] != end[b]) {
      Entry e = *next[b];
      unsigned to = byte(e);
      while (to != static_cast<unsigned>(b)) {
        std::swap(e, *next[to]++);
        to = byte(e);
      }
      *next[b]++ = e;
    }
  }
  if (shift == 0) return;
  Entry* from = first;
  for (int b = 0; b < 256; ++b) {
    if (end[b] - from > 1) SortByKey(from, end[b]);
    from = end[b];
  }
}

}  // namespace line_sort
}  // namespace mirelo_cli
