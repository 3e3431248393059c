// The locale items that `mirelo locale` prints, by number and constant name.
#pragma once

#include <cstdint>

namespace mirelo_cli {

struct LocaleItem {
  std::uint32_t number;
  const char* name;  // LOCALE_...
};

extern const LocaleItem kLocaleItems[];
extern const int kLocaleItemCount;

}  // namespace mirelo_cli
