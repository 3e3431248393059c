// Where the lines of a whole text start.
#include "lines.h"

#include <algorithm>
#include <cstring>

#include "work.h"

namespace mirelo_cli {

Lines::Lines(const std::string& text, unsigned threads) {
  if (text.size() >= 0xFFFFFFFFu) Fail(1, "takes at most 4 GiB of input");
  const std::size_t bytes = text.size();
  const std::size_t parts = bytes < kSplitAt ? 1 : std::max(1u, threads);
  // Room for a line in every 8 bytes, which costs no memory until it is
  // used: a vector that grew while others fill would hold them up.
  std::vector<std::vector<std::uint32_t>> found(parts);
  if (parts > 1) starts_.reserve(bytes / 8 + 2);
  // A line starts at 0 and after each newline but one that ends the text.
  InParallel(parts, [&](std::size_t k) {
    std::vector<std::uint32_t>& starts = k == 0 ? starts_ : found[k];
    const std::size_t from = ShareStart(bytes, parts, k), to = ShareStart(bytes, parts, k + 1);
    if (k > 0) starts.reserve((to - from) / 8 + 1);
    if (k == 0 && bytes > 0) starts.push_back(0);
    for (const char* p = text.data() + from; p != text.data() + to; ++p) {
      p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(text.data() + to - p)));
      if (p == nullptr) break;
      if (static_cast<std::size_t>(p - text.data()) + 1 < bytes)
        starts.push_back(static_cast<std::uint32_t>(p - text.data() + 1));
    }
  });
  for (std::size_t k = 1; k < parts; ++k) starts_.insert(starts_.end(), found[k].begin(), found[k].end());
  // Where a next line would start: past the last newline, or past the end
  // (0 for no text, which holds no line).
  starts_.push_back(static_cast<std::uint32_t>(bytes == 0 ? 0 : text.back() == '\n' ? bytes : bytes + 1));
}

}  // namespace mirelo_cli
