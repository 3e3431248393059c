// The copy of WideCharToMultiByte's walk built for AVX2 (see
// convert_walk.h): its first units 8 at a time through the AVX2 block
// body, and each unit's search in the walk itself, with no call.
#include "code_page.h"
#include "convert_walk.h"
#include "x86.h"

namespace mirelo {
namespace simd {

#if MIRELO_X86

namespace x86 {

namespace {

// The walk's Search (as PlainSearch in convert_walk.h).
struct SearchAvx2 {
  MIRELO_BLOCK_READS __attribute__((target("avx2"))) static std::int32_t First(const WCHAR* s, char* d, std::int32_t bound,
                                                                          bool to_zero, bool write, const WCHAR* text,
                                                                          char default_byte, bool* used_default) {
    if (bound < 8) return 0;
    return NarrowBlocks<FindUpperAvx2>(s, write ? d : nullptr, bound < walk::kPlainSteps ? bound : walk::kPlainSteps,
                                       to_zero, write, text, default_byte, used_default);
  }
  __attribute__((target("avx2"))) static int Find(const WCHAR* text, WCHAR w) {
    return w < 0x80 ? w + 1 : FindUpperAvx2(text, w) + 1;
  }
};

}  // namespace

}  // namespace x86

MIRELO_BLOCK_READS __attribute__((target("avx2"))) std::int32_t MIRELO_API WideCharToMultiByteWalk(
    UINT code_page, DWORD, LPCWSTR src, std::int32_t cch, LPSTR dst, std::int32_t cb, LPCSTR default_char,
    LPBOOL used_default_char) {
  if (!CodePageServed(code_page)) return 0;
  return walk::NarrowCall<x86::SearchAvx2>(src, cch, dst, cb, default_char, used_default_char);
}

#else  // no such walk on this processor family

// Never chosen here: no level reaches it.
std::int32_t MIRELO_API WideCharToMultiByteWalk(UINT, DWORD, LPCWSTR, std::int32_t, LPSTR, std::int32_t, LPCSTR,
                                                LPBOOL) {
  return 0;
}

#endif

}  // namespace simd
}  // namespace mirelo
