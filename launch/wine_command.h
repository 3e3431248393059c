// Where mirelo.exe goes in the command of a program manager. Lutris puts
// its command prefix before `WINE PROGRAM ARGS...`, and Steam puts its
// launch options' %command% as `[WRAPPERS...] PROTON VERB PROGRAM ARGS...`:
// given as run's operands, the program is not the first of them. The
// command runs as it came, with mirelo.exe and `run` put in after the Wine
// (or Proton's verb), so that the manager's own Wine and prefix start it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace launch {

// How many of `operands` come before mirelo.exe: those up to and with the
// first Wine command (a file named wine or wine64), or Proton's script
// (proton) and its verb, met before any Windows program (a name that ends
// in .exe, .com, .bat, .cmd or .lnk, in any case). 0 when there is none:
// then the first operand is the program itself.
std::size_t ManagersWords(const std::vector<std::string>& operands);

}  // namespace launch
