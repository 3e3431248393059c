// The sort of the lines' entries by their eight bytes of weights, which
// the line order runs on each share of the lines.
#pragma once

#include <cstdint>

namespace mirelo_cli {
namespace line_sort {

// A line being sorted: eight bytes of its weights from the place the sort
// has reached, as one number that orders as the bytes do (zeros after the
// weights' zero end); where its form and its weights start; its number.
struct Entry {
  std::uint64_t key;
  std::uint32_t at;
  std::uint32_t line;
};

struct ByKey {
  bool operator()(const Entry& a, const Entry& b) const { return a.key != b.key ? a.key < b.key : a.line < b.line; }
};

// Sorts [first, last) by key, in place: entries with the same key end up
// side by side in no set order. Each step deals the entries by the
// highest byte in which their keys differ into 256 runs, and goes on in
// each run with the bytes below; the steps nest at most eight deep.
void SortByKey(Entry* first, Entry* last);

}  // namespace line_sort
}  // namespace mirelo_cli
