// Memory that ends at an inaccessible page, for tests that place an input
// so that its last byte is the last readable one: a read past it faults.
#pragma once

#include <cstddef>

namespace mtest {

class GuardedPage {
 public:
  GuardedPage();  // one readable, writable page followed by an inaccessible one
  ~GuardedPage();
  GuardedPage(const GuardedPage&) = delete;
  GuardedPage& operator=(const GuardedPage&) = delete;

  // The address n bytes before the inaccessible page.
  char* EndMinus(std::size_t n) const { return end_ - n; }
  static constexpr std::size_t kSize = 4096;

 private:
  char* base_;
  char* end_;
};

}  // namespace mtest
