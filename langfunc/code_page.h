// The code pages that the conversions serve: CP_ACP, and the ANSI code
// page that the locale reports. The module reads that number from the
// locale's own value in its table; the tool and the bridge take it from
// facts.h (kLatvianCodePage), and a native test holds the two equal.
#pragma once

#include <atomic>

#include "mirelo/abi.h"
#include "mirelo/facts.h"
#include "tables.h"

namespace mirelo {

// The locale's ANSI code page, parsed from its value two digits a step:
// the byte after a digit is still within the string.
inline UINT AcceptedCodePage() {
  const char* digits = LocaleInfoTableExt[kLocaleIDefaultAnsiCodePage - kLocaleInfoExtFirst];
  UINT cp = 0;
  for (;; digits += 2) {
    const UINT first = static_cast<UINT>(static_cast<BYTE>(digits[0])) - '0';
    if (first > 9) return cp;
    const UINT second = static_cast<UINT>(static_cast<BYTE>(digits[1])) - '0';
    if (second > 9) return cp * 10 + first;
    cp = cp * 100 + first * 10 + second;
  }
}

// The accepted code page as the first call that needed it read it; 0
// until then. The value never changes, so callers that race to read it
// all store the same number.
inline std::atomic<UINT> g_accepted_code_page{0};

inline bool CodePageServed(UINT cp) {
  if (cp == kCpAcp) return true;
  UINT accepted = g_accepted_code_page.load(std::memory_order_relaxed);
  if (accepted == 0) {
    accepted = AcceptedCodePage();
    g_accepted_code_page.store(accepted, std::memory_order_relaxed);
  }
  return cp == accepted;
}

}  // namespace mirelo
