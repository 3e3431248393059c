// mirelo's DLLs beside the hosts that bind writes (own_dlls.cpp): found
// where mirelo keeps them, copied beside OUT with --with-dll, and taken
// away again by unbind once no bound host is left beside them.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "options.h"

namespace mirelo_cli {

// `name` in the folder of `path`, written with the separator that `path`
// uses (a Windows path under Wine keeps its backslashes).
std::string Beside(const std::string& path, const std::string& name);

// Where mirelo keeps `dll` (DllPlaces), or "" when it is nowhere there.
std::string Installed(const std::string& dll);

// --with-dll: the DLLs a bind may copy are found before any host is
// bound, or one failure names where they were looked for.
void RequireInstalledDlls(const Options& o);

// --with-dll: where each DLL in `needed` that is not beside `target` yet
// is to be copied from, found before anything is written. Another file
// of its name there refuses `host`.
std::vector<std::pair<std::string, std::string>> DllCopies(const std::string& host, const std::string& target,
                                                           const std::vector<std::string>& needed);
void CopyFile(const std::string& from, const std::string& to);

// A file as the system knows it, whatever path names it.
using FileId = std::pair<unsigned long long, unsigned long long>;  // device, inode
FileId IdOf(const std::string& path);

// After unbind: in each of `folders` where no file is left bound by
// mirelo (those in `unbound` count as given back), mirelo.dll and its
// bridge go when they are byte for byte the DLLs that --with-dll copies;
// anything else of their names stays. With -n it says what would go.
void RemoveCopiedDlls(const Options& o, const std::set<std::string>& folders, const std::set<FileId>& unbound);

}  // namespace mirelo_cli
