// GetLocaleInfoA with any locale, item and size: the result is 0 exactly
// when the locale or item is refused, otherwise the value's size or the
// part of it that fits; nothing past the bytes it reports is written.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>

#include "guarded.h"
#include "mirelo/exports.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const auto locale = in.ConsumeIntegral<std::uint32_t>();
  auto item = in.ConsumeIntegral<std::uint32_t>();
  if (in.ConsumeBool()) item = (item & 0x8000107F) % 0x1020;  // mostly the real items
  const int cch = in.ConsumeIntegralInRange<int>(-3, 64);

  const std::size_t room = cch > 0 ? static_cast<std::size_t>(cch) : 0;
  mfuzz::Canaried<char> buf(room, 'x');
  const int r = mirelo::GetLocaleInfoA(locale, item, cch > 0 ? buf.data() : nullptr, cch);
  const int needed = mirelo::GetLocaleInfoA(locale, item, nullptr, 0);

  const std::uint32_t t = item & 0x7FFFFFFFu;
  const bool served = (locale & 0x3FF) == 0x26 && ((t >= 1 && t <= 0x5A) || (t >= 0x1001 && t <= 0x1014));
  MFUZZ_CHECK(served == (needed > 0));
  if (!served) {
    MFUZZ_CHECK(r == 0);
    MFUZZ_CHECK(buf.OnlyWritten(0));
    return 0;
  }
  MFUZZ_CHECK(needed >= 1 && needed <= 40);
  if (cch <= 0) {
    MFUZZ_CHECK(r == needed);
    MFUZZ_CHECK(buf.OnlyWritten(0));
  } else {
    MFUZZ_CHECK(r == (needed < cch ? needed : cch));
    MFUZZ_CHECK(buf.OnlyWritten(static_cast<std::size_t>(r)));
    // The bytes written are the value's own: a value holds no zero before its end.
    for (int i = 0; i + 1 < r; ++i) MFUZZ_CHECK(buf[static_cast<std::size_t>(i)] != 0);
    if (r == needed) MFUZZ_CHECK(buf[static_cast<std::size_t>(r - 1)] == 0);
  }
  return 0;
}
