/*
 * Two byte loops kept out of line, so a caller that times them pays for a real call.
 */
#include "floors.h"

namespace bench {

__attribute__((noinline)) int WideningCopy(const char* s, WCHAR* d, int n) {
  const unsigned char* u = reinterpret_cast<const unsigned char*>(s);
  for (int i = 0; i < n; ++i) d[i] = u[i];
  return n;
}

__attribute__((noinline)) int TableLoop(const unsigned char* map, const char* s, char* d, int n) {
  // The cast makes byte 0xE2 index 226, where a signed char would give -30.
  for (int i = 0; i < n; ++i) d[i] = static_cast<char>(map[static_cast<unsigned char>(s[i])]);
  return n;
}

}  // namespace bench
