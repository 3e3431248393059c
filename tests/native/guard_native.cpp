/*
 * Puts an inaccessible block right after a writable one, so that any overrun faults at once.
 */
#include <sys/mman.h>

#include <cstdlib>

#include "guard.h"

namespace mtest {

GuardedPage::GuardedPage() {
  void* p = mmap(nullptr, 2 * kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) std::abort();
  base_ = static_cast<char*>(p);
  end_ = base_ + kSize;
  // Fails unless kSize is a multiple of the system's page size.
  if (mprotect(end_, kSize, PROT_NONE) != 0) std::abort();
}

GuardedPage::~GuardedPage() { munmap(base_, 2 * kSize); }

}  // namespace mtest
