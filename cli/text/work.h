// How the text engine cuts its work: long lines and files into pieces of
// bytes, many lines into shares that threads take side by side.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace mirelo_cli {

// Pieces of this many bytes or units bound the work buffers of a long
// line and the chunks in which files are read and written, and keep every
// count passed to the core below 2^31.
constexpr std::size_t kPiece = std::size_t{64} * 1024;

// Work on fewer lines than this stays on one thread.
constexpr std::size_t kShareAt = 65536;

// How many lines ahead of their turn a walk fetches into the cache.
constexpr std::size_t kAhead = 16;

// Asks the processor to fetch the cache line at p, which the caller will
// read soon: for walks that jump about a large buffer.
inline void Prefetch(const void* p) { __builtin_prefetch(p); }

// Asks the system to back the untouched buffer [p, p + n) with large
// pages where it can: a walk that jumps about it then misses the address
// cache far less, and filling it takes a fault per 2 MiB, not per 4 KiB.
// Only whole large pages inside the buffer are asked for; elsewhere, and
// where the system has none to give, nothing changes.
inline void PreferLargePages(void* p, std::size_t n) {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t kLarge = std::uintptr_t{2} << 20;
  const auto begin = (reinterpret_cast<std::uintptr_t>(p) + kLarge - 1) & ~(kLarge - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(p) + n) & ~(kLarge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)p;
  (void)n;
#endif
}

// Into how many shares work on n lines is cut for up to `threads` threads:
// one below kShareAt.
inline std::size_t SharesOf(std::size_t n, unsigned threads) {
  return n < kShareAt ? 1 : std::max<std::size_t>(1, threads);
}

// Where share k of n lines cut into `shares` starts; share k ends where
// share k + 1 starts, the last at n.
inline std::size_t ShareStart(std::size_t n, std::size_t shares, std::size_t k) {
  return static_cast<std::size_t>(std::uint64_t{n} * k / shares);
}

// Runs work(k) for each k in [0, parts) at once: part 0 on the calling
// thread, each other part on a thread of its own. Returns when every part
// has ended; then a part that threw throws again, the lowest one's first.
template <class Work>
void InParallel(std::size_t parts, const Work& work) {
  std::vector<std::exception_ptr> failures(parts);
  const auto part = [&work, &failures](std::size_t k) {
    try {
      work(k);
    } catch (...) {
      failures[k] = std::current_exception();
    }
  };
  std::vector<std::thread> helpers;
  helpers.reserve(parts);
  for (std::size_t k = 1; k < parts; ++k) helpers.emplace_back(part, k);
  part(0);
  for (std::thread& t : helpers) t.join();
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
}

// Runs here(t) on the calling thread and there(t) on a thread of its own,
// at once, with `threads` shared between them: here takes threads -
// threads / 2 and there the rest. Returns when both have ended.
template <class Here, class There>
void InTwo(unsigned threads, const Here& here, const There& there) {
  const unsigned given = threads / 2;
  InParallel(2, [&](std::size_t k) {
    if (k == 0)
      here(threads - given);
    else
      there(given);
  });
}

// Runs take(k, from, to) over the lines [0, n), cut into SharesOf(n,
// threads) shares [from, to), at once.
template <class Take>
void InShares(std::size_t n, unsigned threads, const Take& take) {
  const std::size_t shares = SharesOf(n, threads);
  InParallel(shares, [&](std::size_t k) { take(k, ShareStart(n, shares, k), ShareStart(n, shares, k + 1)); });
}

}  // namespace mirelo_cli
