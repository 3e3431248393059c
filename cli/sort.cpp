// mirelo sort: the lines of a text in CompareStringA's order, as a host
// that sorts with it would get them.
#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

#include "commands.h"
#include "files.h"
#include "line_order.h"
#include "text_commands.h"
#include "utf8.h"
#include "work.h"

namespace mirelo_cli {
namespace {

// Four threads for each processor that this process may run on (taskset
// limits them), up to 8 as GNU sort. Each step cuts its work into a share
// for each thread; with more shares than processors, a thread that the
// system holds up (a fault, another program) no longer holds up the step:
// measured on two processors, 8 threads take 0.8 to 0.95 of the time of 2.
unsigned DefaultThreads() {
  unsigned processors = std::thread::hardware_concurrency();
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) processors = static_cast<unsigned>(CPU_COUNT(&set));
#endif
  return std::max(1u, std::min(8u, 4 * processors));
}

// -r and -u over the sorted lines, runs of lines that compare equal taken
// as one: -r reverses the runs, each keeping its input order; -u keeps the
// first line of each run.
void ReverseOrUnique(const Options& o, const std::string& forms, const std::vector<std::uint32_t>& starts,
                     std::vector<OrderedLine>& order) {
  const auto equal = [&](const OrderedLine& a, const OrderedLine& b) {
    const char* pa = forms.data() + a.at;
    const char* pb = forms.data() + b.at;
    const int la = o.counted ? static_cast<int>(starts[a.line + 1] - a.at - 1) : -1;
    const int lb = o.counted ? static_cast<int>(starts[b.line + 1] - b.at - 1) : -1;
    return mirelo::CompareStringA(kLatvian, CompareFlags(o), pa, la, pb, lb) == mirelo::kEqual;
  };
  std::vector<std::pair<std::size_t, std::size_t>> runs;  // [first, last)
  for (std::size_t i = 0; i < order.size();) {
    std::size_t j = i + 1;
    while (j < order.size() && equal(order[i], order[j])) ++j;
    runs.emplace_back(i, o.unique ? i + 1 : j);
    i = j;
  }
  if (o.reverse) std::reverse(runs.begin(), runs.end());
  std::vector<OrderedLine> kept;
  kept.reserve(order.size());
  for (const auto& [first, last] : runs)
    kept.insert(kept.end(), order.begin() + static_cast<std::ptrdiff_t>(first),
                order.begin() + static_cast<std::ptrdiff_t>(last));
  order.swap(kept);
}

unsigned Threads(const Options& o) { return o.parallel != 0 ? o.parallel : DefaultThreads(); }

// The UTF-8 lines of `text` turned into their code page 1257 forms, each
// ended by a zero byte, in `text` itself, and where each starts into
// `starts` (with the end of the last). A form and its zero byte are never
// longer than the line and its newline (one byte a character), so each
// line's form is written where it or a line before it stood, after it is
// read; each thread converts a share of the lines within the share's own
// bytes, and the shares are then moved together. The first line that fails
// (of the earliest share that fails) fails the command, as a walk from the
// first line would. Returns how many characters became "?".
std::size_t FormsOfUtf8(std::string& text, const Lines& lines, bool replace, unsigned threads,
                        std::vector<std::uint32_t>& starts) {
  const std::size_t count = lines.size();
  text += '\0';  // room for the zero byte of a last line without a newline
  starts.assign(count + 1, 0);
  struct Share {
    std::size_t from = 0, to = 0;  // lines
    std::size_t end = 0;   // where its forms end
    std::size_t replaced = 0;
  };
  std::vector<Share> shares(SharesOf(count, threads));
  char* const bytes = text.data();
  InShares(count, threads, [&](std::size_t k, std::size_t from, std::size_t to) {
    Share& share = shares[k];
    share.from = from;
    share.to = to;
    Utf8Lines convert_lines(replace);
    std::vector<char> form(256);  // room for the longest line's form so far, never none
    std::size_t at = from < count ? lines.start(from) : 0;
    for (std::size_t i = from; i < to; ++i) {
      if (form.size() < lines.length(i)) form.resize(std::max<std::size_t>(lines.length(i), 2 * form.size()));
      const std::size_t size = static_cast<std::size_t>(
          convert_lines.ToCp1257At(bytes + lines.start(i), lines.length(i), i + 1, form.data()) - form.data());
      starts[i] = static_cast<std::uint32_t>(at);
      std::memcpy(bytes + at, form.data(), size);
      at += size;
      bytes[at++] = '\0';
    }
    share.end = at;
    share.replaced = convert_lines.replaced();
  });
  std::size_t end = 0, replaced = 0;
  for (const Share& share : shares) {
    if (share.from == share.to) continue;
    const std::size_t begin = lines.start(share.from), shift = begin - end;
    std::memmove(bytes + end, bytes + begin, share.end - begin);
    for (std::size_t i = share.from; i < share.to; ++i) starts[i] -= static_cast<std::uint32_t>(shift);
    end += share.end - begin;
    replaced += share.replaced;
  }
  text.resize(end);
  starts[count] = static_cast<std::uint32_t>(end);
  return replaced;
}

// What CompareStringA compares: each line in code page 1257, ended by a
// zero byte, in one buffer; line i starts at starts[i]. Code page 1257
// input is its own form, its newlines turned into zero bytes. UTF-8 input
// is converted in its own buffer: every character of it has passed
// through code page 1257 and back unchanged, so the forms give the
// original lines back.
struct Forms {
  std::string bytes;
  std::vector<std::uint32_t> starts;  // with the end of the last line
  std::size_t replaced = 0;           // characters that became "?"
};

Forms FormsOfInput(const Options& o) {
  Forms f;
  f.bytes = ReadAll(OneInput(o), 1);  // and the zero byte that ends the last line
  Lines lines(f.bytes, Threads(o));
  if (o.utf8) {
    f.replaced = FormsOfUtf8(f.bytes, lines, o.replace, Threads(o), f.starts);
    return f;
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t end = lines.start(i) + std::size_t{lines.length(i)};
    if (end < f.bytes.size()) f.bytes[end] = '\0';
  }
  if (f.bytes.empty() || f.bytes.back() != '\0') f.bytes += '\0';
  f.starts = lines.TakeStarts();
  return f;
}

// CompareStringA takes a string's length as a 32-bit count.
void CheckCounts(const std::vector<std::uint32_t>& starts) {
  for (std::size_t i = 0; i + 1 < starts.size(); ++i)
    if (starts[i + 1] - starts[i] - 1 > 0x7FFFFFFFu)
      Fail(1, "line " + std::to_string(i + 1) + " is " + std::to_string(starts[i + 1] - starts[i] - 1) +
                  " bytes, past the 2147483647 that CompareStringA takes as a count");
}

// The lines [from, to) of the order appended to `text` as they are
// written: each with its newline, UTF-8 again with --utf8. A line of up
// to kPiece bytes is turned into UTF-8 in room for its longest form, which
// `text` takes in growing steps and gives back at the end; a longer one in
// room of its form's size.
void AppendLines(const Options& o, Forms& f, const std::vector<OrderedLine>& order, std::size_t from,
                 std::size_t to, std::string& text) {
  std::size_t used = text.size();
  for (std::size_t i = from; i < to; ++i) {
    if (i + kAhead < to) {
      Prefetch(f.bytes.data() + order[i + kAhead].at);
      Prefetch(&f.starts[order[i + kAhead].line + 1]);
    }
    const OrderedLine& e = order[i];
    const std::size_t with_newline = f.starts[e.line + 1] - e.at;
    f.bytes[e.at + with_newline - 1] = '\n';  // compared no more
    if (o.utf8 && with_newline <= kPiece) {
      const std::size_t room = used + kUtf8PerCp1257 * with_newline + 1;
      if (text.size() < room) text.resize(std::max(room, 2 * text.size()));
      used = static_cast<std::size_t>(WriteCp1257AsUtf8(f.bytes.data() + e.at, with_newline, text.data() + used) -
                                      text.data());
    } else {
      text.resize(used);
      if (o.utf8)
        AppendCp1257AsUtf8(f.bytes.data() + e.at, with_newline, text);
      else
        text.append(f.bytes.data() + e.at, with_newline);
      used = text.size();
    }
  }
  text.resize(used);
}

// Writes the lines in their order: blocks of lines, as many at once as
// there are threads, converted side by side and written in order, so that
// the output is held a few blocks at a time. The calling thread writes a
// round's blocks while the others convert the next round's.
void WriteOrdered(const Options& o, Forms& f, const std::vector<OrderedLine>& order) {
  Output out(o.output);
  constexpr std::size_t kBlockLines = 16384;
  const std::size_t threads = o.utf8 ? SharesOf(order.size(), Threads(o)) : 1;
  std::vector<std::string> rounds[2] = {std::vector<std::string>(threads), std::vector<std::string>(threads)};
  std::size_t round = 0;
  for (std::size_t first = 0; first < order.size(); first += kBlockLines * threads, ++round) {
    std::vector<std::string>& blocks = rounds[round % 2];
    InParallel(threads, [&](std::size_t k) {
      if (k == 0)
        for (const std::string& block : rounds[(round + 1) % 2]) out.Write(block);
      blocks[k].clear();
      const std::size_t from = std::min(order.size(), first + k * kBlockLines);
      AppendLines(o, f, order, from, std::min(order.size(), from + kBlockLines), blocks[k]);
    });
    for (std::string& block : rounds[(round + 1) % 2]) block.clear();  // written
  }
  for (const std::string& block : rounds[(round + 1) % 2]) out.Write(block);
  out.Commit();
}

}  // namespace

int Sort(const Options& o) {
  Forms f = FormsOfInput(o);
  CheckCounts(f.starts);
  std::vector<OrderedLine> order = OrderLines(f.bytes.data(), f.starts, CompareFlags(o), o.counted, Threads(o));
  if (o.reverse || o.unique) ReverseOrUnique(o, f.bytes, f.starts, order);
  WriteOrdered(o, f, order);
  ReportReplaced(o, f.replaced);
  return 0;
}

}  // namespace mirelo_cli
