#pragma once

#include <cstdint>

namespace mirelo_cli {

struct Item {
  std::uint32_t number;
  const char* name;  // LOCALE_...
};

extern const Item kItems[];
extern const int kItemCount;

}  // namespace mirelo_cli
