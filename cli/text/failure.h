// What ends a command: a failure with its message and exit code, and how
// a message that carries bytes from a file or an argument is printed.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace mirelo_cli {

// A failure that ends the command: its message and exit code (2 for usage).
struct Failure {
  int code;
  std::string message;
};

[[noreturn]] inline void Fail(int code, std::string message) { throw Failure{code, std::move(message)}; }

// Bytes from a file or the command line, safe to print on a terminal and
// on one line: printable ASCII as it is, every other byte as \xNN.
std::string Printable(std::string_view s);

}  // namespace mirelo_cli
