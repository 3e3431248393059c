// The image checksum of the PE format.
#include "checksum.h"

namespace pe {

void Checksum::Add(const std::uint8_t* p, std::size_t n) {
  length_ += n;
  std::size_t i = 0;
  if (odd_ >= 0 && n > 0) {
    sum_ += static_cast<unsigned>(odd_) | unsigned{p[0]} << 8;
    odd_ = -1;
    i = 1;
  }
  // Folding the carries once at the end gives the same sum as folding
  // after every word; 64 bits hold the words of any 32-bit file.
  for (; i + 1 < n; i += 2) sum_ += p[i] | unsigned{p[i + 1]} << 8;
  if (i < n) odd_ = p[i];
}

std::uint32_t Checksum::Finish() const {
  std::uint64_t s = sum_ + (odd_ >= 0 ? static_cast<unsigned>(odd_) : 0u);
  while (s > 0xFFFFu) s = (s & 0xFFFFu) + (s >> 16);
  return static_cast<std::uint32_t>(s + length_);
}

}  // namespace pe
