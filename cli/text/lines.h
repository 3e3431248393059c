// The lines of a whole text, as the text engine walks them, and the
// locale that it answers for.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "failure.h"
#include "mirelo/exports.h"
#include "mirelo/facts.h"

namespace mirelo_cli {

using mirelo::kLatvian;

// The lines of a whole input: line i is [start(i), start(i) + length(i));
// each ended by a newline in the input, or by its end.
class Lines {
 public:
  explicit Lines(const std::string& text) {
    if (text.size() >= 0xFFFFFFFFu) Fail(1, "takes at most 4 GiB of input");
    std::size_t at = 0;
    while (at < text.size()) {
      starts_.push_back(static_cast<std::uint32_t>(at));
      const void* nl = std::memchr(text.data() + at, '\n', text.size() - at);
      at = nl == nullptr ? text.size() + 1 : static_cast<std::size_t>(static_cast<const char*>(nl) - text.data()) + 1;
    }
    starts_.push_back(static_cast<std::uint32_t>(at));
  }
  std::size_t size() const { return starts_.size() - 1; }
  std::vector<std::uint32_t> TakeStarts() { return std::move(starts_); }
  std::uint32_t start(std::size_t i) const { return starts_[i]; }
  std::uint32_t length(std::size_t i) const { return starts_[i + 1] - starts_[i] - 1; }

 private:
  std::vector<std::uint32_t> starts_;  // one more than the lines: where a next line would start
};

}  // namespace mirelo_cli
