/*
 * Commits two adjacent blocks and bars access to the second, so that a read or write at end_
 * faults at once.
 */
#include <windows.h>

#include <cstdlib>

#include "guard.h"

namespace mtest {

GuardedPage::GuardedPage() {
  void* p = VirtualAlloc(nullptr, 2 * kSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (p == nullptr) std::abort();
  base_ = static_cast<char*>(p);
  end_ = base_ + kSize;
  DWORD old = 0;
  if (!VirtualProtect(end_, kSize, PAGE_NOACCESS, &old)) std::abort();
}

// MEM_RELEASE requires a size of 0 and frees both blocks.
GuardedPage::~GuardedPage() { VirtualFree(base_, 0, MEM_RELEASE); }

}  // namespace mtest
