// What the text commands share: the comparison flags of the options, and
// the report of what --replace replaced.
#pragma once

#include <cstddef>

#include "options.h"
#include "lines.h"
#include "mirelo/exports.h"
#include "mirelo/facts.h"

namespace mirelo_cli {

// Says on standard error how many characters --replace replaced, if any.
void ReportReplaced(const Options& o, std::size_t replaced);

inline mirelo::DWORD CompareFlags(const Options& o) {
  return (o.ignore_case ? mirelo::kNormIgnoreCase : 0) | (o.string_sort ? mirelo::kSortStringSort : 0);
}

}  // namespace mirelo_cli
