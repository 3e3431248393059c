#include "wine_command.h"

#include <algorithm>
#include <cctype>

namespace launch {
namespace {

// The file name of a path: what follows its last slash.
std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsWindowsProgram(const std::string& operand) {
  std::string name = BaseName(operand);
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* extension : {".exe", ".com", ".bat", ".cmd", ".lnk"}) {
    const std::size_t n = std::char_traits<char>::length(extension);
    if (name.size() > n && name.compare(name.size() - n, n, extension) == 0) return true;
  }
  return false;
}

}  // namespace

std::size_t ManagersWords(const std::vector<std::string>& operands) {
  for (std::size_t i = 0; i < operands.size(); ++i) {
    if (IsWindowsProgram(operands[i])) return 0;
    const std::string name = BaseName(operands[i]);
    if (name == "wine" || name == "wine64") return i + 1;
    // Proton's script takes a verb (run, waitforexitandrun, ...) first.
    if (name == "proton") return i + 2 < operands.size() ? i + 2 : 0;
  }
  return 0;
}

}  // namespace launch
