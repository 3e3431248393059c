// What a run takes from Windows besides the host's process: this
// program's arguments and folder, the first bytes of a file, paths and
// text in the forms the system gives, and a failure in the system's words.
// Windows only.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace launch {

// What stopped a run before the host ran: one line.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws Failure: `what`, then the system's words for its last error.
[[noreturn]] void Fail(const std::string& what);

// Enough of a program's first bytes, in its file or in memory, to find
// its headers.
constexpr std::uint32_t kHeaderBytes = 0x10000;

// The first bytes of a file (up to kHeaderBytes), for checking a program
// before it is started. Throws Failure when it cannot be read.
std::vector<std::uint8_t> FileStart(const std::wstring& path);
// This program's arguments as the C runtime splits its command line, in
// UTF-16: the same split as main's, without the ANSI code page's losses.
std::vector<std::wstring> WideArguments();
// The folder of this program's file, with no closing backslash.
std::wstring ProgramFolder();
// UTF-16 as UTF-8, for names in messages and import tables.
std::string Utf8(const std::wstring& w);
// UTF-8 as UTF-16, for names given to the system.
std::wstring Wide(const std::string& utf8);
// The path in its short (8.3) form, where the volume keeps one.
std::wstring ShortPath(const std::wstring& path);

}  // namespace launch
