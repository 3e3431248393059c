// bind's help (bind_help.cpp), which names the served names of the
// export list.
#pragma once

#include <string>

namespace mirelo_cli {

std::string BindSummary();

}  // namespace mirelo_cli
