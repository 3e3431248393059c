// CompareStringA: one forward walk over both strings, weighing each byte
// through SortWeightMap (after UpperCaseMap when case is ignored). Word sort
// passes over apostrophes and hyphens, and lets the first difference seen
// before passing over decide between strings that are otherwise equal.
#include <cstddef>
#include <cstdint>

#include "plain_and_fast.h"
#include "mirelo/core.h"
#include "mirelo/exports.h"
#include "mirelo/facts.h"
#include "simd.h"
#include "tables.h"

namespace mirelo {
namespace {

constexpr BYTE kApostrophe = 0x27;
constexpr BYTE kHyphen = 0x2D;

// The bytes that word sort passes over.
bool PassedOver(BYTE b) { return b == kApostrophe || b == kHyphen; }

// A string's cursor and end. A negative count ends the string only at its
// zero byte: its end is null, which no cursor over real text reaches. A
// null string is taken as empty, whatever its count, and is never read.
struct Cursor {
  const BYTE* at;
  const BYTE* end;

  Cursor(LPCSTR s, std::int32_t count)
      : at(reinterpret_cast<const BYTE*>(s)),
        end(s == nullptr ? nullptr : count < 0 ? nullptr : reinterpret_cast<const BYTE*>(s) + count) {}
  bool AtEnd() const { return at == end; }
  // Bytes before the end; SIZE_MAX for a string that ends at its zero byte.
  std::size_t Left() const { return end == nullptr ? SIZE_MAX : static_cast<std::size_t>(end - at); }
};

struct Weigher {
  bool ignore_case;
  BYTE operator()(BYTE b) const { return SortWeightMap[ignore_case ? UpperCaseMap[b] : b]; }
};

// Passes over apostrophes and hyphens; sets stop when that brings the
// cursor to its end. Entered with the cursor not at its end.
void SkipIgnorables(Cursor& c, bool& stop) {
  while (PassedOver(*c.at)) {
    ++c.at;
    if (c.AtEnd()) {
      stop = true;
      return;
    }
  }
}

// The walk. The plain instantiation is the reference; with kRunAhead a
// vector kernel first passes over runs of bytes that both strings hold
// alike, which the plain iterations would pass over one by one with no
// effect on the state but the cursors.
template <bool kRunAhead>
std::int32_t Compare(DWORD dwCmpFlags, LPCSTR lpString1, std::int32_t cchCount1, LPCSTR lpString2,
                     std::int32_t cchCount2) {
  const Weigher weight{(dwCmpFlags & kNormIgnoreCase) != 0};
  const bool word_sort = (dwCmpFlags & kSortStringSort) == 0;
  Cursor c1(lpString1, cchCount1);
  Cursor c2(lpString2, cchCount2);
  int first_difference = 0;
  int difference = 0;
  bool stop = false;

  while (!c1.AtEnd() && !c2.AtEnd()) {
    // A run can only start where the two bytes are the same; most
    // comparisons of short strings differ at once and skip the kernel.
    if (kRunAhead && *c1.at == *c2.at) {
      std::size_t run = simd::IdenticalRun(c1.at, c2.at, c1.Left(), c2.Left());
      // Under word sort a run must not end inside a run of apostrophes and
      // hyphens: passing over those looks at the bytes after them.
      if (word_sort)
        while (run > 0 && PassedOver(c1.at[run - 1])) --run;
      if (run > 0) {
        c1.at += run;
        c2.at += run;
        continue;
      }
    }
    if (word_sort) {
      if (first_difference == 0) first_difference = weight(*c1.at) - weight(*c2.at);
      SkipIgnorables(c1, stop);
      SkipIgnorables(c2, stop);
      if (stop) break;
    }
    difference = weight(*c1.at) - weight(*c2.at);
    if (difference != 0) break;
    if (*c1.at == 0 || *c2.at == 0) break;  // equal weights: both are zero
    ++c1.at;
    ++c2.at;
  }

  int r = difference != 0 ? difference : first_difference;
  if (r == 0) {
    if (c1.AtEnd()) {
      if (!c2.AtEnd() && *c2.at != 0) r = -1;
    } else if (c2.AtEnd()) {
      if (*c1.at != 0) r = 1;
    }
  }
  return r < 0 ? kLessThan : r == 0 ? kEqual : kGreaterThan;
}

// The weights of the walk from c into [out, end): 0 past the end, the
// zero byte's weight from it on. Each step writes its byte's weight and
// then keeps it or, for a byte that word sort passes over, leaves it to be
// written over: the steps do not branch on what they read but at the zero
// byte.
template <bool kIgnoreCase>
void WeighInto(Cursor c, bool word_sort, BYTE* out, BYTE* const end) {
  const Weigher weight{kIgnoreCase};
  BYTE rest = 0;
  while (out != end && !c.AtEnd()) {
    const BYTE b = *c.at++;
    *out = weight(b);
    if (b == 0) {
      rest = weight(b);
      break;
    }
    out += word_sort && PassedOver(b) ? 0 : 1;
  }
  for (; out != end; ++out) *out = rest;
}

}  // namespace

void SortKeyPart(DWORD dwCmpFlags, LPCSTR s, std::int32_t count, std::size_t from, BYTE* key, std::size_t n) {
  const bool word_sort = (dwCmpFlags & kSortStringSort) == 0;
  // Under word sort the count is negative, so passing over cannot reach
  // an end.
  Cursor c(s, word_sort && count >= 0 ? 0 : count);  // no key: as if empty
  for (std::size_t k = 0; k < from && !c.AtEnd() && *c.at != 0; ++c.at)  // the weights before `from`
    if (!word_sort || !PassedOver(*c.at)) ++k;
  if ((dwCmpFlags & kNormIgnoreCase) != 0)
    WeighInto<true>(c, word_sort, key, key + n);
  else
    WeighInto<false>(c, word_sort, key, key + n);
}

std::int32_t CompareStringPlain(DWORD flags, LPCSTR s1, std::int32_t n1, LPCSTR s2, std::int32_t n2) {
  return Compare<false>(flags, s1, n1, s2, n2);
}

std::int32_t CompareStringFast(DWORD flags, LPCSTR s1, std::int32_t n1, LPCSTR s2, std::int32_t n2) {
  return Compare<true>(flags, s1, n1, s2, n2);
}

std::int32_t MIRELO_API CompareStringA(LCID /*Locale*/, DWORD dwCmpFlags, LPCSTR lpString1, std::int32_t cchCount1,
                                       LPCSTR lpString2, std::int32_t cchCount2) {
  return simd::HasVectorKernels() ? CompareStringFast(dwCmpFlags, lpString1, cchCount1, lpString2, cchCount2)
                           : CompareStringPlain(dwCmpFlags, lpString1, cchCount1, lpString2, cchCount2);
}

}  // namespace mirelo
