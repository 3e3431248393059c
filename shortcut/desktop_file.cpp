#include "desktop_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "desktop_entry.h"
#include "name.h"

namespace shortcut {
namespace {

[[noreturn]] void Refuse(const std::string& what) { throw Refusal(what + ": " + std::strerror(errno)); }

std::string Home() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home != '/') throw Refusal("HOME names no folder, to find the user's folders in");
  return home;
}

// An XDG base folder: the variable when it holds an absolute path, else
// the default under the home folder.
std::string BaseFolder(const char* variable, const char* under_home) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value == '/' ? std::string(value) : Home() + "/" + under_home;
}

// XDG_DESKTOP_DIR="$HOME/..." or "/...", as user-dirs.dirs writes it; ""
// when the file or the line is not there.
std::string UserDesktop() {
  std::ifstream dirs(BaseFolder("XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs");
  const std::string key = "XDG_DESKTOP_DIR=\"";
  for (std::string line; std::getline(dirs, line);) {
    if (line.compare(0, key.size(), key) != 0 || line.back() != '"') continue;
    std::string value;
    for (std::size_t i = key.size(); i + 1 < line.size(); ++i) {
      if (line[i] == '\\' && i + 2 < line.size()) ++i;  // the shell's escape of the next character
      value += line[i];
    }
    if (value.compare(0, 5, "$HOME") == 0) return Home() + value.substr(5);
    if (!value.empty() && value[0] == '/') return value;
  }
  return "";
}

bool IsFolder(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// `folder`, and the folders above it, as a desktop makes them.
void MakeFolders(const std::string& folder) {
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (!IsFolder(part) && mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) Refuse("cannot make " + part);
    if (slash == std::string::npos) break;
  }
}

// A file written whole: the bytes go into a new file beside `path`, which
// takes its name at Place, or is removed.
class WholeFile {
 public:
  WholeFile(const std::string& path, const char* data, std::size_t size, unsigned mode);
  ~WholeFile() {
    if (!temp_.empty()) unlink(temp_.c_str());
  }
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;
  // Gives the new file its name, replacing a file there only when `replace`.
  void Place(bool replace);

 private:
  std::string path_, temp_;
};

WholeFile::WholeFile(const std::string& path, const char* data, std::size_t size, unsigned mode)
    : path_(path) {
  const std::string temp = path + ".mirelo-" + std::to_string(getpid());
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) Refuse("cannot write " + path);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  const int saved = errno;
  const bool written = done == size && fchmod(fd, mode) == 0 && fsync(fd) == 0;
  if (close(fd) != 0 || !written) {
    if (done != size) errno = saved;
    unlink(temp.c_str());
    Refuse("cannot write " + path);
  }
  temp_ = temp;
}

void WholeFile::Place(bool replace) {
  // Without -f a file that came meanwhile is kept: link() takes no name
  // that is there.
  const bool placed = replace ? rename(temp_.c_str(), path_.c_str()) == 0 : link(temp_.c_str(), path_.c_str()) == 0;
  const int error = errno;
  if (placed && replace) temp_.clear();
  errno = error;
  if (!placed) {
    if (error == EEXIST) AlreadyThere(path_);
    Refuse("cannot write " + path_);
  }
}

// The folder of the entries' icons.
std::string IconFolder() { return BaseFolder("XDG_DATA_HOME", ".local/share") + "/icons/mirelo"; }

}  // namespace

std::string DesktopFolder(Place place) {
  if (place == Place::kDesktop) {
    std::string folder = UserDesktop();
    if (folder.empty()) folder = Home() + "/Desktop";
    if (!IsFolder(folder)) throw Refusal("no desktop folder " + folder + ": give the shortcut's path with -o");
    return folder;
  }
  std::string folder = BaseFolder("XDG_DATA_HOME", ".local/share") + "/applications";
  MakeFolders(folder);
  return folder;
}

std::string IconPath(const std::string& entry) {
  const std::filesystem::path full = std::filesystem::absolute(entry).lexically_normal();
  std::string stem = full.filename().string();
  const std::size_t extension = std::char_traits<char>::length(kEntryExtension);
  if (stem.size() > extension && EndsIn(stem, kEntryExtension)) stem.resize(stem.size() - extension);
  // FNV-1a of the entry's full path: each entry its own icon.
  const std::string whole = full.string();
  const std::uint64_t hash = std::accumulate(whole.begin(), whole.end(), std::uint64_t{0xCBF29CE484222325ull},
                                             [](std::uint64_t h, char c) {
                                               return (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
                                             });
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return IconFolder() + "/" + stem + "-" + hex + ".ico";
}

void WriteEntry(const std::string& path, const Entry& entry, const std::vector<std::uint8_t>& icon, unsigned mode,
                bool replace) {
  if (!replace && access(path.c_str(), F_OK) == 0) AlreadyThere(path);
  const std::string icon_path = icon.empty() ? "" : IconPath(path);
  const std::string text = DesktopEntry(entry.name, entry.command, entry.folder, icon_path);
  WholeFile entry_file(path, text.data(), text.size(), mode);
  std::optional<WholeFile> icon_file;
  if (!icon.empty()) {
    MakeFolders(IconFolder());
    icon_file.emplace(icon_path, reinterpret_cast<const char*>(icon.data()), icon.size(), 0644);
  }
  entry_file.Place(replace);
  // The icon goes with its entry: a new one in its place, or none.
  if (icon_file) {
    icon_file->Place(true);
  } else if (replace) {
    try {
      unlink(IconPath(path).c_str());
    } catch (const Refusal&) {
      // No folder of icons, so no icon to take away.
    }
  }
}

}  // namespace shortcut
