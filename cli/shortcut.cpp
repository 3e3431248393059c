// The shortcut command: a launcher that starts a program through mirelo
// run, with run's options; shortcut/ writes it. Here its request, and its
// Linux form, a desktop entry.
#include "shortcut.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "commands.h"
#include "flag_table.h"
#include "host.h"

#ifndef _WIN32
#include <unistd.h>

#include "desktop_file.h"
#include "failure.h"
#include "files.h"
#include "icon.h"
#include "image.h"
#endif

namespace mirelo_cli {
namespace {

std::string NameOf(FlagId id) { return kFlagTable[static_cast<std::size_t>(id)].name; }

// run's options of `o`, in the table's order, each as one word.
std::vector<std::string> RunWords(const Options& o, const PathRule& full_path, const PathRule& windows_folder) {
  std::vector<std::string> words = {"run"};
  for (const auto& [id, list] : {std::make_pair(FlagId::kOnly, &o.only), std::make_pair(FlagId::kExcept, &o.except)}) {
    std::string joined;
    for (const std::string& item : *list) joined += (joined.empty() ? "" : ",") + item;
    if (!joined.empty()) words.push_back(NameOf(id) + "=" + joined);
  }
  for (const auto& [id, on] : {std::make_pair(FlagId::kDirect, o.direct), std::make_pair(FlagId::kHostOnly, o.host_only),
                               std::make_pair(FlagId::kKeepCodePage, o.keep_code_page)})
    if (on) words.push_back(NameOf(id));
  if (o.trace) words.push_back(NameOf(FlagId::kTrace) + (o.trace_file.empty() ? "" : "=" + full_path(o.trace_file)));
  if (!o.dll_dir.empty()) words.push_back(NameOf(FlagId::kDllDir) + "=" + windows_folder(o.dll_dir));
  return words;
}

#ifndef _WIN32
// The program's own icon as an icon file, or none and why. The icon is no
// part of what the shortcut does: a shortcut is written without one that
// cannot be had, and says so.
pe::Bytes IconOf(const std::string& program, std::string& why) {
  const InputFile file(program, InputFile::kPeFile);
  const pe::View bytes(file.data(), file.size());
  try {
    pe::Bytes icon = pe::ProgramIcon(pe::ReadImage(bytes), bytes);
    if (icon.empty()) why = "it has no icon";
    return icon;
  } catch (const pe::FormatError& e) {
    why = std::string("its icon cannot be read: ") + e.what();
    return {};
  }
}
#endif

}  // namespace

ShortcutRequest Requested(const Options& o, const char* forbidden, const char* extension, const PathRule& full_path,
                          const PathRule& windows_folder) {
  if (o.args.empty()) Fail(2, "takes a PROGRAM, then its arguments");
  if (int(o.desktop) + int(o.start_menu) + int(o.output_given) > 1)
    Fail(2, "takes one of --desktop, --start-menu and -o PATH");
  if (o.output_given && o.output.empty()) Fail(2, "-o takes the shortcut's PATH, not standard output");
  // A shortcut that the system would not take for one is refused.
  if (o.output_given && !shortcut::EndsIn(o.output, extension))
    Fail(2, "-o takes a PATH that ends in " + std::string(extension) + ", not '" + o.output + "'");
  ShortcutRequest r;
  r.place = o.start_menu ? shortcut::Place::kStartMenu : o.output_given ? shortcut::Place::kPath : shortcut::Place::kDesktop;
  r.program = o.args[0];
  r.args.assign(o.args.begin() + 1, o.args.end());
  r.name = o.name_given ? o.name : shortcut::DefaultName(r.program);
  try {
    shortcut::CheckName(r.name, forbidden);
  } catch (const shortcut::Refusal& e) {
    Fail(1, e.what());
  }
  r.run = RunWords(o, full_path, windows_folder);
  return r;
}

int Shortcut(const Options& o) {
#ifdef _WIN32
  return ShortcutOnWindows(o);
#else
  const auto absolute = [](const std::string& path) {
    return std::filesystem::absolute(std::filesystem::path(path)).lexically_normal().string();
  };
  // mirelo.exe takes --dll-dir under Wine, where only a drive's path
  // (C:\..., Z:\...) or a share's (\\...) names the same folder wherever
  // the shortcut is started from.
  const auto windows_folder = [](const std::string& dir) {
    const bool drive = dir.size() >= 3 && std::isalpha(static_cast<unsigned char>(dir[0])) != 0 && dir[1] == ':' &&
                       (dir[2] == '\\' || dir[2] == '/');
    if (!drive && dir.compare(0, 2, "\\\\") != 0)
      Fail(1, "--dll-dir takes a Windows folder's full path in a shortcut (Z:\\..., C:\\...), not '" + dir + "'");
    return dir;
  };
  const ShortcutRequest r = Requested(o, "/", shortcut::kEntryExtension, absolute, windows_folder);
  const std::string program = absolute(r.program);
  struct stat st{};
  if (stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) Fail(1, r.program + ": no such program file");
  const std::string self = ToolPath();
  if (self.empty()) Fail(1, "cannot find this program's own path");
  std::vector<std::string> command = {self};
  command.insert(command.end(), r.run.begin(), r.run.end());
  command.push_back(program);
  command.insert(command.end(), r.args.begin(), r.args.end());
  std::string no_icon;
  const pe::Bytes icon = IconOf(program, no_icon);
  try {
    const std::string path =
        r.place == shortcut::Place::kPath ? o.output : shortcut::DesktopFolder(r.place) + "/" + r.name + shortcut::kEntryExtension;
    const std::string folder = std::filesystem::path(program).parent_path().string();
    // A desktop runs the launchers on it that may be run.
    shortcut::WriteEntry(path, {r.name, command, folder}, icon, r.place == shortcut::Place::kDesktop ? 0755 : 0644,
                         o.force);
    std::printf("%s\n", path.c_str());
    if (!no_icon.empty())
      std::fprintf(stderr, "mirelo shortcut: note: %s: %s; the shortcut has none\n", Printable(program).c_str(),
                   Printable(no_icon).c_str());
  } catch (const shortcut::Refusal& e) {
    Fail(1, e.what());
  }
  return 0;
#endif
}

}  // namespace mirelo_cli
