#include "name.h"

#include <cctype>
#include <string>

namespace shortcut {

std::string DefaultName(const std::string& program) {
  const std::size_t slash = program.find_last_of("/\\");
  std::string file = slash == std::string::npos ? program : program.substr(slash + 1);
  const std::size_t dot = file.rfind('.');
  if (dot != std::string::npos && dot != 0) file.resize(dot);
  return file + " (Latvian)";
}

void CheckName(const std::string& name, const char* forbidden) {
  if (name.empty() || name == "." || name == "..") throw Refusal("a shortcut's name cannot be '" + name + "'");
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      throw Refusal("a shortcut's name cannot hold a control character");
    for (const char* f = forbidden; *f != '\0'; ++f)
      if (c == *f) throw Refusal(std::string("a shortcut's name cannot hold '") + c + "': '" + name + "'");
  }
}

void CheckWindowsName(const std::string& name) {
  if (!name.empty() && (name.back() == '.' || name.back() == ' '))
    throw Refusal("a shortcut's name cannot end in a dot or a blank on Windows: '" + name + "'");
  std::string device = name.substr(0, name.find('.'));
  for (char& c : device) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const bool numbered = device.size() == 4 && (device.compare(0, 3, "COM") == 0 || device.compare(0, 3, "LPT") == 0) &&
                        device[3] >= '1' && device[3] <= '9';
  if (numbered || device == "CON" || device == "PRN" || device == "AUX" || device == "NUL")
    throw Refusal("a shortcut's name cannot be '" + name + "': Windows keeps " + device + " for a device");
}

void AlreadyThere(const std::string& path) { throw Refusal(path + " is there already: -f replaces it"); }

bool EndsIn(const std::string& path, const char* extension) {
  const std::size_t n = std::char_traits<char>::length(extension);
  if (path.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(path[path.size() - n + i])) != extension[i]) return false;
  return true;
}

}  // namespace shortcut
