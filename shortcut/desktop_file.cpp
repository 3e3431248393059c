#include "desktop_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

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

}  // namespace

std::string DesktopFolder(Place place) {
  if (place == Place::kDesktop) {
    std::string folder = UserDesktop();
    if (folder.empty()) folder = Home() + "/Desktop";
    if (!IsFolder(folder)) throw Refusal("no desktop folder " + folder + ": give the shortcut's path with -o");
    return folder;
  }
  std::string folder = BaseFolder("XDG_DATA_HOME", ".local/share") + "/applications";
  // The menu's folder, and the folders above it, as a desktop makes them.
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (!IsFolder(part) && mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) Refuse("cannot make " + part);
    if (slash == std::string::npos) break;
  }
  return folder;
}

void WriteWhole(const std::string& path, const std::string& text, unsigned mode, bool replace) {
  if (!replace && access(path.c_str(), F_OK) == 0) AlreadyThere(path);
  const std::string temp = path + ".mirelo-" + std::to_string(getpid());
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) Refuse("cannot write " + path);
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  const int saved = errno;
  const bool written = done == text.size() && fchmod(fd, mode) == 0 && fsync(fd) == 0;
  if (close(fd) != 0 || !written) {
    if (done != text.size()) errno = saved;
    unlink(temp.c_str());
    Refuse("cannot write " + path);
  }
  // Without -f a file that came meanwhile is kept: link() takes no name
  // that is there.
  const bool placed = replace ? rename(temp.c_str(), path.c_str()) == 0 : link(temp.c_str(), path.c_str()) == 0;
  const int error = errno;
  if (!replace || !placed) unlink(temp.c_str());
  errno = error;
  if (!placed) {
    if (error == EEXIST) AlreadyThere(path);
    Refuse("cannot write " + path);
  }
}

}  // namespace shortcut
