// The image checksum of the PE format.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pe {

// 16-bit sums with end-around carry over the file, with the CheckSum
// field taken as zero, plus the file's length. Fed in pieces of any
// length, in order.
class Checksum {
 public:
  void Add(const std::uint8_t* p, std::size_t n);
  std::uint32_t Finish() const;

 private:
  std::uint64_t sum_ = 0;
  std::uint64_t length_ = 0;
  int odd_ = -1;  // a byte waiting for its partner, or -1
};

}  // namespace pe
