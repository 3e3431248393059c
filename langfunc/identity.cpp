// Identity of the locale: the language identifier and the font character set.
#include "mirelo/exports.h"
#include "mirelo/facts.h"

namespace mirelo {
namespace {

// BALTIC_CHARSET, the font character set of ANSI code page 1257.
constexpr UINT kBalticCharset = 186;

}  // namespace

LANGID MIRELO_API GetUserDefaultLangID() { return kLangIdLatvian; }

// Takes its answer from GetUserDefaultLangID, so the two cannot disagree.
LANGID MIRELO_API GetSystemDefaultLangID() { return GetUserDefaultLangID(); }

UINT MIRELO_API GetANSICharset() { return kBalticCharset; }

}  // namespace mirelo
