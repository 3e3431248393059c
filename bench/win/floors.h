// Plain loops that bound from below what a conversion of the same bytes
// can cost: built with the compiler's full vectorizer for this processor.
#pragma once

#include <windows.h>

namespace bench {

// d[i] = s[i] for n bytes; returns n.
int WideningCopy(const char* s, WCHAR* d, int n);

// d[i] = map[s[i]] for n bytes, a byte a step; returns n.
int TableLoop(const unsigned char* map, const char* s, char* d, int n);

}  // namespace bench
