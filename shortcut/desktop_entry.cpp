#include "desktop_entry.h"

namespace shortcut {
namespace {

// What makes an Exec argument quoted.
constexpr char kReserved[] = " \t\n\"'\\><~|&;$*?#()`";
// What stands after a backslash inside the quotes.
constexpr char kEscapedInQuotes[] = "\"`$\\";

}  // namespace

std::string ExecArgument(const std::string& arg) {
  const bool quoted = arg.empty() || arg.find_first_of(kReserved) != std::string::npos;
  std::string out = quoted ? "\"" : "";
  for (const char c : arg) {
    if (c == '%') {
      out += "%%";
      continue;
    }
    if (quoted && std::string(kEscapedInQuotes).find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return quoted ? out + '"' : out;
}

std::string StringValue(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case ' ': out += out.empty() ? "\\s" : " "; break;
      default: out += c;
    }
  }
  return out;
}

std::string DesktopEntry(const std::string& name, const std::vector<std::string>& command, const std::string& folder,
                         const std::string& icon) {
  std::string exec;
  for (const std::string& word : command) exec += (exec.empty() ? "" : " ") + ExecArgument(word);
  return "[Desktop Entry]\nType=Application\nName=" + StringValue(name) +
         (icon.empty() ? "" : "\nIcon=" + StringValue(icon)) + "\nExec=" + StringValue(exec) +
         "\nPath=" + StringValue(folder) + "\nTerminal=false\n";
}

}  // namespace shortcut
