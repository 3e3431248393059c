// Windows shell links (.lnk), written and read through the shell's own
// interface (IShellLinkW and IPersistFile). Windows only.
#pragma once

#include <string>
#include <vector>

#include "name.h"

namespace shortcut {

// What a link starts: the program, its arguments (split as the program's
// C runtime splits them), the folder it starts in, and its icon.
struct Link {
  std::wstring target;
  std::vector<std::wstring> args;
  std::wstring folder;
  std::wstring icon;
  int icon_index = 0;
};

// The file name of the launcher that mirelo's links start.
constexpr wchar_t kLauncher[] = L"mirelow.exe";

// The link at `path`; an icon it does not name is the target's first.
// Refusal when it cannot be read, starts no file, or starts mirelo's
// launcher or mirelo.exe (a link through mirelo already).
Link ReadLink(const std::wstring& path);

// Writes `link` to `path` whole: saved into a new file beside it that then
// takes its name, replacing a file there only when `replace`. Refusal, and
// nothing left, when it cannot.
void WriteLink(const Link& link, const std::wstring& path, bool replace);

// The user's folder for `place` (not kPath): the Desktop or the Programs
// folder of the Start menu.
std::wstring LinkFolder(Place place);

// `path` in its full form; Refusal unless a file (not a folder) stands there.
std::wstring ExistingFile(const std::wstring& path);
// `path` in its full form.
std::wstring FullPath(const std::wstring& path);

// The working folder of the process (for run of a link).
void StartIn(const std::wstring& folder);

}  // namespace shortcut
