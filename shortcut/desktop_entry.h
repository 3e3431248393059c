// The text of a Linux desktop's launcher (a desktop entry, version 1.5)
// that starts a command. Portable: it is only text.
#pragma once

#include <string>
#include <vector>

namespace shortcut {

// One argument of an Exec line: bare when it holds none of the reserved
// characters, else in double quotes with '"', '`', '$' and '\' after a
// backslash; '%' is "%%" either way. The line's value is then escaped as
// every string value is (StringValue).
std::string ExecArgument(const std::string& arg);

// A string value as an entry holds it: '\' doubled, newline, tab and
// carriage return as \n, \t, \r, and a leading blank as \s.
std::string StringValue(const std::string& text);

// An application's entry: Name, the icon's file when `icon` names one,
// the Exec line of `command` (the program, then its arguments), the folder
// it starts in, no terminal.
std::string DesktopEntry(const std::string& name, const std::vector<std::string>& command, const std::string& folder,
                         const std::string& icon);

}  // namespace shortcut
