// What every shortcut is, wherever it is written: where it goes, its name
// and the rules a name keeps, and what stops one from being written.
#pragma once

#include <stdexcept>
#include <string>

namespace shortcut {

// Why a shortcut is not written: one line.
class Refusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where a shortcut goes: the user's desktop, the user's menu of programs,
// or a path of its own (-o).
enum class Place { kDesktop, kStartMenu, kPath };

// The name a shortcut gets unless it is given one: the program's file
// name without its extension, then " (Latvian)". Either slash ends a
// folder.
std::string DefaultName(const std::string& program);

// Refuses (Refusal) a name that cannot be a file's name in a folder: empty,
// "." or "..", holding a control character, or one of `forbidden` (the
// system's: "/" on Linux, "\\/:*?\"<>|" on Windows).
void CheckName(const std::string& name, const char* forbidden);

// Refuses (Refusal) a name that Windows keeps for a device (CON, PRN,
// AUX, NUL, COM1 to COM9, LPT1 to LPT9, in any case, with an extension or
// without), or that ends in a dot or a blank, which Windows drops.
void CheckWindowsName(const std::string& name);

// The refusal of a shortcut whose file is there already, without -f.
[[noreturn]] void AlreadyThere(const std::string& path);

// The file name endings of the two kinds of shortcut: a Windows shell
// link, and a desktop entry.
inline constexpr char kLinkExtension[] = ".lnk";
inline constexpr char kEntryExtension[] = ".desktop";

// Whether `path` ends in `extension` (in lower case), in any case.
bool EndsIn(const std::string& path, const char* extension);

// Whether `path` names a Windows shell link: it ends in ".lnk", in any case.
inline bool IsLink(const std::string& path) { return EndsIn(path, kLinkExtension); }

}  // namespace shortcut
