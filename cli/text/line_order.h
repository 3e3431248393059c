// The order of `mirelo sort`: many lines in CompareStringA's order, each
// line less than or equal to the next, on several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mirelo/core.h"
#include "mirelo/exports.h"

namespace mirelo_cli {

// A sorted line: where its code page 1257 form starts in the caller's
// buffer, and its number.
struct OrderedLine {
  std::uint32_t at;
  std::uint32_t line;
};

// Orders the lines of `forms`, line i at starts[i] and ended by a zero
// byte, the next line starting at starts[i + 1], as CompareStringA with
// `flags` does. With `counted` each line is passed with its length, else
// with -1. Lines that CompareStringA finds equal keep their input order
// where its order is transitive. Uses up to `threads` threads.
std::vector<OrderedLine> OrderLines(const char* forms, const std::vector<std::uint32_t>& starts, mirelo::DWORD flags,
                                    bool counted, unsigned threads);

}  // namespace mirelo_cli
