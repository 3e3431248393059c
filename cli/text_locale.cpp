// The locale's codeset, from the environment alone (text_locale.h).
#include "text_locale.h"

#include <cctype>
#include <cstdlib>
#include <string>

namespace mirelo_cli {
namespace {

// "UTF-8", "utf8", "Utf-8", ...
bool IsUtf8Name(const std::string& codeset) {
  std::string folded;
  for (const char c : codeset)
    if (c != '-') folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return folded == "utf8";
}

}  // namespace

bool LocaleIsUtf8() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') continue;
    const std::string name = value;
    const std::size_t dot = name.find('.');
    if (dot == std::string::npos) return IsUtf8Name(name);
    return IsUtf8Name(name.substr(dot + 1, name.find('@', dot) - dot - 1));
  }
  return false;
}

}  // namespace mirelo_cli
