// Little-endian fields, written as the format stores them: the writing
// side of Reader's U16 and U32. Every field that pe/ writes goes through
// PutLe.
#pragma once

#include <cstddef>
#include <cstdint>

#include "reader.h"

namespace pe {

// Stores the low `width` bytes of `v` at b[at, at + width), which the
// caller has checked lie in `b`.
inline void PutLe(Bytes& b, std::uint64_t at, std::uint64_t v, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) b[static_cast<std::size_t>(at) + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline void PutLe32(Bytes& b, std::uint64_t at, std::uint32_t v) { PutLe(b, at, v, 4); }

// Appends the low 32 (16) bits of `v`.
inline void AppendLe32(Bytes& b, std::uint64_t v) {
  b.resize(b.size() + 4);
  PutLe(b, b.size() - 4, v, 4);
}
inline void AppendLe16(Bytes& b, std::uint16_t v) {
  b.resize(b.size() + 2);
  PutLe(b, b.size() - 2, v, 2);
}

}  // namespace pe
