#include "floors.h"

namespace bench {

__attribute__((noinline)) int WideningCopy(const char* s, WCHAR* d, int n) {
  const unsigned char* u = reinterpret_cast<const unsigned char*>(s);
  for (int i = 0; i < n; ++i) d[i] = u[i];
  return n;
}

}  // namespace bench
