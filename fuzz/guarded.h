// Exact-size buffers with canaries around them, for the fuzz targets: a
// call may write only the bytes its contract names; everything else of the
// block must keep the fill pattern.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace mfuzz {

// Traps (so that the fuzzer reports the input) when a property fails.
#define MFUZZ_CHECK(cond)                                                        \
  do {                                                                           \
    if (!(cond)) {                                                               \
      __builtin_printf("property failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
      std::abort();                                                              \
    }                                                                            \
  } while (0)

template <typename T>
class Canaried {
 public:
  static constexpr std::size_t kPad = 16;
  Canaried(std::size_t n, T fill) : block_(n + 2 * kPad, fill), n_(n), fill_(fill) {}
  T* data() { return block_.data() + kPad; }
  std::size_t size() const { return n_; }
  // True when nothing outside [0, written) of the buffer changed.
  bool OnlyWritten(std::size_t written) const {
    for (std::size_t i = 0; i < block_.size(); ++i) {
      const bool inside = i >= kPad && i < kPad + written;
      if (!inside && block_[i] != fill_) return false;
    }
    return true;
  }
  const T& operator[](std::size_t i) const { return block_[kPad + i]; }
  T& at(std::size_t i) { return block_[kPad + i]; }

 private:
  std::vector<T> block_;
  std::size_t n_;
  T fill_;
};

}  // namespace mfuzz
