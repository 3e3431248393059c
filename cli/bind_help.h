// The help of bind, which names the served names of the export list in
// lines of the help's width.
#pragma once

#include <string>

namespace mirelo_cli {

std::string BindSummary();

}  // namespace mirelo_cli
