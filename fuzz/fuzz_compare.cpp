// CompareStringA with any bytes, counts and flags: always 1, 2 or 3, the
// fast path equal to the plain walk, swapping the strings mirrors the
// result, a string equals itself, and sort keys that differ agree with it.
// The tool's sort rests on the mirror and on the keys: with them, its merge
// steps leave each line less than or equal to the next, even where word
// sort runs in a cycle.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <string>

#include "guarded.h"
#include "plain_and_fast.h"
#include "mirelo/core.h"
#include "mirelo/exports.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const auto flags = in.ConsumeIntegral<std::uint32_t>();
  const auto locale = in.ConsumeIntegral<std::uint32_t>();
  std::string a = in.ConsumeRandomLengthString(200);
  std::string b = in.ConsumeBool() ? a + in.ConsumeRandomLengthString(8) : in.ConsumeRandomLengthString(200);
  const int la = static_cast<int>(a.size()), lb = static_cast<int>(b.size());
  const int na = in.ConsumeBool() ? -1 : in.ConsumeIntegralInRange<int>(-3, la);
  const int nb = in.ConsumeBool() ? -1 : in.ConsumeIntegralInRange<int>(-3, lb);

  const int r = mirelo::CompareStringA(locale, flags, a.c_str(), na, b.c_str(), nb);
  MFUZZ_CHECK(r >= 1 && r <= 3);
  MFUZZ_CHECK(r == mirelo::CompareStringPlain(flags, a.c_str(), na, b.c_str(), nb));
  MFUZZ_CHECK(mirelo::CompareStringA(locale, flags, b.c_str(), nb, a.c_str(), na) == 4 - r);
  MFUZZ_CHECK(mirelo::CompareStringA(locale, flags, a.c_str(), na, a.c_str(), na) == 2);
  // The locale is not read.
  MFUZZ_CHECK(mirelo::CompareStringA(0x0426, flags, a.c_str(), na, b.c_str(), nb) == r);
  // Keys that differ order strings passed alike as CompareStringA does.
  mirelo::BYTE ka[12], kb[12];
  mirelo::SortKeyPart(flags, a.c_str(), na, 0, ka, sizeof ka);
  mirelo::SortKeyPart(flags, b.c_str(), nb, 0, kb, sizeof kb);
  const int kc = std::memcmp(ka, kb, sizeof ka);
  if (kc != 0 && (na < 0) == (nb < 0)) MFUZZ_CHECK(r == (kc < 0 ? 1 : 3));
  return 0;
}
