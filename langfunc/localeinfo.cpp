// GetLocaleInfoA: the locale values of Latvian, cut to the caller's buffer.
#include "mirelo/exports.h"
#include "mirelo/facts.h"
#include "tables.h"

namespace mirelo {
namespace {

// The value of item t, or null when t is in neither table. Flag bits other
// than LOCALE_NOUSEROVERRIDE stay in t and so take it out of both ranges.
const char* LocaleValue(LCTYPE t) {
  if (t >= kLocaleInfoFirst && t <= kLocaleInfoLast) return LocaleInfoTable[t - kLocaleInfoFirst];
  if (t >= kLocaleInfoExtFirst && t <= kLocaleInfoExtLast) return LocaleInfoTableExt[t - kLocaleInfoExtFirst];
  return nullptr;
}

// Bytes before the terminating zero, plus one for the zero itself.
std::int32_t SizeWithTerminator(const char* s) {
  std::int32_t n = 0;
  while (s[n] != 0) ++n;
  return n + 1;
}

}  // namespace

std::int32_t MIRELO_API GetLocaleInfoA(LCID Locale, LCTYPE LCType, LPSTR lpLCData, std::int32_t cchData) {
  // Only the primary language counts: any sublanguage or sort passes, and
  // the user and system default identifiers do not.
  if (!IsLatvian(Locale)) return 0;
  const char* value = LocaleValue(LCType & ~kNoUserOverride);
  if (value == nullptr) return 0;

  const std::int32_t n = SizeWithTerminator(value);
  if (cchData <= 0) return n;  // size query: the buffer is not touched

  // A short buffer gets the first cchData bytes and no terminator.
  const std::int32_t m = n < cchData ? n : cchData;
  for (std::int32_t i = 0; i < m; ++i) lpLCData[i] = value[i];
  return m;
}

}  // namespace mirelo
