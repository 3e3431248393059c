// What the core offers beside the exports: the DLL frame's release hook
// of the conversion family (and, for the module's tests, whether there is
// anything to release), and the sort weights that the tool sorts by.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mirelo/abi.h"

namespace mirelo {

// Release hook of the conversion family: empties the lookup text that
// WideCharToMultiByte builds on first use. Called by the DLL frame at
// process detach; no call may run at the same time.
void ReleaseWideLookupText();

// Whether the lookup text is built now (for the module's own tests).
bool WideLookupTextIsBuilt();

// For sorting many strings passed alike (all with -1, or all with their
// counts): the weights of the bytes that CompareStringA compares in a
// string, from the `from`th on, into key[0..n) (0 past the string's end or
// zero byte; a 0 means the string ends there). Where two strings' keys
// from 0 differ, CompareStringA with the same flags orders them as their
// keys do byte by byte; where they are equal up to their end it has to be
// asked. Under word sort a string with a count of 0 or more may end the
// walk while its hyphens are passed over, so there every key is zeros.
void SortKeyPart(DWORD dwCmpFlags, LPCSTR s, std::int32_t count, std::size_t from, BYTE* key, std::size_t n);

}  // namespace mirelo
