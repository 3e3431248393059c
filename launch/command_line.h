// A Windows command line from a program and its arguments, quoted so that
// the C runtime's parser (and CommandLineToArgvW) gives the arguments back
// exactly. Portable C++: the text is UTF-16 on Windows, wider elsewhere.
#pragma once

#include <string>
#include <vector>

namespace launch {

// One argument as the parser takes it back: bare when it holds no blank
// and no quote, else quoted, with the backslashes before a quote, and
// before the closing quote, doubled.
std::wstring QuoteArgument(const std::wstring& arg);

// The arguments, each quoted so, between single blanks.
std::wstring ArgumentLine(const std::vector<std::wstring>& args);

// The program, quoted when it holds a blank (the parser takes the first
// word as it stands, up to a closing quote), then each argument.
std::wstring CommandLine(const std::wstring& program, const std::vector<std::wstring>& args);

}  // namespace launch
