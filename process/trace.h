// The trace of `run`: one line for each decision that mirelo.exe or the
// reach DLL makes in a process ("mirelo PID MODULE: WHAT"), appended to
// one file that every process shares, or written to the process's
// standard error. Off, it costs a test of one flag. Windows, kernel32
// alone, no runtime: both build it.
#pragma once

#include <cstdint>

namespace proc {

class Trace {
 public:
  // Traces to the file `path` (ANSI, as CreateFileA takes it), or to
  // standard error where `path` is empty; `on` false traces nothing.
  static void Start(bool on, const char* path);
  static bool On() { return on_; }
  // Opens the trace's file now: false, with one line on standard error
  // and the trace off, where it cannot be written.
  static bool Ready();

  // A line, begun with the id of the process it speaks of (`pid`, or this
  // one's where 0) and `module` (UTF-16, `length` units), or no module
  // where null; written whole by End.
  Trace& Begin(const wchar_t* module, unsigned length, std::uint32_t pid = 0);
  Trace& Begin(const char* module, std::uint32_t pid = 0);
  Trace& Text(const char* s);
  Trace& Wide(const wchar_t* s, unsigned length);  // as UTF-8
  Trace& Number(std::uint32_t n);
  void End();

 private:
  static bool on_;
  char line_[1024] = {};
  unsigned used_ = 0;
};

}  // namespace proc
