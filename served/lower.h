// Names compared without regard to case, as the loader and the system's
// export lookups of a name's DLL take them.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace served {

inline std::string Lower(std::string_view v) {
  std::string s(v);
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace served
