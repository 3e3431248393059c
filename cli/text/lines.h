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

// Inputs of fewer bytes than this are searched for their lines on one
// thread.
constexpr std::size_t kSplitAt = std::size_t{4} << 20;

// The lines of a whole input: line i is [start(i), start(i) + length(i));
// each ended by a newline in the input, or by its end. A large input is
// cut into as many parts of bytes as `threads`, each searched for its
// newlines at once.
class Lines {
 public:
  explicit Lines(const std::string& text, unsigned threads = 1);
  std::size_t size() const { return starts_.size() - 1; }
  std::vector<std::uint32_t> TakeStarts() { return std::move(starts_); }
  std::uint32_t start(std::size_t i) const { return starts_[i]; }
  std::uint32_t length(std::size_t i) const { return starts_[i + 1] - starts_[i] - 1; }

 private:
  std::vector<std::uint32_t> starts_;  // one more than the lines: where a next line would start
};

}  // namespace mirelo_cli
