// The shortcut command on Windows: a shell link that starts mirelow.exe
// run (the launcher without a console, beside this program) with the
// program, its arguments and run's options.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "host.h"
#include "link_win32.h"
#include "shortcut.h"
#include "system.h"

namespace mirelo_cli {
namespace {

// The folder of a file's full path.
std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L"\\/")); }

std::string FullUtf8(const std::string& path) { return launch::Utf8(shortcut::FullPath(launch::Wide(path))); }

}  // namespace

int ShortcutOnWindows(const Options& ansi) {
  // The arguments again, from the process's own command line in UTF-16,
  // parsed as UTF-8: names and paths outside the ANSI code page stay whole.
  const std::vector<std::wstring> wide = WideArgumentsOf(ansi);
  std::vector<std::string> utf8(wide.size());
  std::transform(wide.begin(), wide.end(), utf8.begin(), launch::Utf8);
  std::vector<char*> argv(utf8.size() + 1, nullptr);
  std::transform(utf8.begin(), utf8.end(), argv.begin(), [](std::string& a) { return &a[0]; });
  const Command& command = *CommandNamed(ansi.command);
  const Options o = Parse(command, static_cast<int>(utf8.size()), argv.data());
  try {
    const ShortcutRequest r = Requested(o, "\\/:*?\"<>|", shortcut::kLinkExtension, FullUtf8, FullUtf8);
    shortcut::CheckWindowsName(r.name);
    shortcut::Link link;
    std::wstring program = shortcut::ExistingFile(launch::Wide(r.program));
    std::vector<std::wstring> args;
    if (shortcut::IsLink(r.program)) {
      // The Latvian shortcut of a link: its target, arguments, folder and icon.
      shortcut::Link given = shortcut::ReadLink(program);
      program = given.target;
      args = given.args;
      link = given;
    } else {
      link.icon = program;
    }
    if (link.folder.empty()) link.folder = FolderOf(program);
    link.target = shortcut::ExistingFile(launch::ProgramFolder() + L"\\" + shortcut::kLauncher);
    link.args.clear();
    for (const std::string& w : r.run) link.args.push_back(launch::Wide(w));
    link.args.push_back(program);
    link.args.insert(link.args.end(), args.begin(), args.end());
    for (const std::string& a : r.args) link.args.push_back(launch::Wide(a));
    const std::wstring path = r.place == shortcut::Place::kPath
                                  ? shortcut::FullPath(launch::Wide(o.output))
                                  : shortcut::LinkFolder(r.place) + L"\\" + launch::Wide(r.name + shortcut::kLinkExtension);
    shortcut::WriteLink(link, path, o.force);
    std::printf("%s\n", launch::Utf8(path).c_str());
  } catch (const shortcut::Refusal& e) {
    Fail(1, e.what());
  }
  return 0;
}

}  // namespace mirelo_cli
