// Identity of the locale: the language identifier and the font character set.
#include "mirelo/exports.h"

namespace mirelo {
namespace {

// LANG_LATVIAN (0x26) in bits 0-9, SUBLANG_DEFAULT (1) in bits 10-15.
constexpr LANGID kLangLatvian = 0x0426;
// BALTIC_CHARSET, the font character set of ANSI code page 1257.
constexpr UINT kBalticCharset = 186;

}  // namespace

LANGID MIRELO_API GetUserDefaultLangID() { return kLangLatvian; }

// Takes its answer from GetUserDefaultLangID, so the two cannot disagree.
LANGID MIRELO_API GetSystemDefaultLangID() { return GetUserDefaultLangID(); }

UINT MIRELO_API GetANSICharset() { return kBalticCharset; }

}  // namespace mirelo
