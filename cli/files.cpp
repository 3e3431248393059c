// File input and output of the tool, on POSIX systems and on Windows.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <signal.h>
#include <sys/mman.h>
#endif

#ifndef O_BINARY
#define O_BINARY 0
#endif

namespace mirelo_cli {
namespace {

constexpr std::size_t kChunk = std::size_t{64} * 1024;

bool IsStdin(const std::string& path) { return path.empty() || path == "-"; }

int OpenInput(const std::string& path) {
  if (IsStdin(path)) {
#ifdef _WIN32
    _setmode(0, _O_BINARY);
#endif
    return 0;
  }
  const int fd = open(path.c_str(), O_RDONLY | O_BINARY);
  if (fd < 0) Fail(1, "cannot open '" + path + "': " + std::strerror(errno));
  return fd;
}

// The size of a regular file of some bytes, standard input included when
// it is one, or 0 for anything else (a pipe, a missing or empty file).
std::uint64_t RegularFileSize(const std::string& path) {
#ifdef _WIN32
  struct _stat64 st {};  // sizes past 4 GiB too
  const int got = IsStdin(path) ? _fstat64(0, &st) : _stat64(path.c_str(), &st);
  if (got != 0 || (st.st_mode & _S_IFMT) != _S_IFREG || st.st_size <= 0) return 0;
#else
  struct stat st {};
  const int got = IsStdin(path) ? fstat(0, &st) : stat(path.c_str(), &st);
  if (got != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return 0;
#endif
  return static_cast<std::uint64_t>(st.st_size);
}

// Replaces `to` with `from`; Windows' rename refuses an existing target.
bool ReplaceFile(const std::string& from, const std::string& to) {
#ifdef _WIN32
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
  return rename(from.c_str(), to.c_str()) == 0;
#endif
}

}  // namespace

std::string Printable(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (const unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

void ReadChunks(const std::string& path, const std::function<void(const char*, std::size_t)>& take) {
  const int fd = OpenInput(path);
  std::vector<char> buf(kChunk);
  for (;;) {
    const auto n = read(fd, buf.data(), static_cast<unsigned>(buf.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      const std::string why = std::strerror(errno);
      if (!IsStdin(path)) close(fd);
      Fail(1, "cannot read '" + (IsStdin(path) ? std::string("-") : path) + "': " + why);
    }
    if (n == 0) break;
    take(buf.data(), static_cast<std::size_t>(n));
  }
  if (!IsStdin(path)) close(fd);
}

namespace {

// The temporary file of the Output being written, for the signal handlers.
char g_pending[4096];

constexpr char kShrank[] = "the input file shrank while it was being read";

#ifndef _WIN32
// A mapped input that shrinks under us (another process truncates it)
// raises SIGBUS on the next read of a lost page: end the command as a
// failure, as a read error would, and leave no partial output.
void WriteError(const char* p, std::size_t n) {  // safe in a signal handler
  const ssize_t ignored = write(2, p, n);
  (void)ignored;
}

extern "C" void OnInputTruncated(int) {
  if (g_pending[0] != '\0') unlink(g_pending);
  WriteError("mirelo: ", 8);
  WriteError(kShrank, sizeof kShrank - 1);
  WriteError("\n", 1);
  _exit(1);
}

// An interrupt, a hang-up, a termination or the file size limit while a
// temporary output is open: the temporary file goes, then the signal ends
// the process as it would have.
extern "C" void OnFatalSignal(int sig) {
  if (g_pending[0] != '\0') unlink(g_pending);
  signal(sig, SIG_DFL);
  raise(sig);
}

void RemoveTemporaryOnSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnFatalSignal;
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) sigaction(sig, &sa, nullptr);
}

// Where output to `path` lands: through symbolic links, to the file they
// end at, which need not exist yet. Relative links are taken from the
// link's folder.
std::string FollowLinks(std::string path) {
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    const ssize_t n = readlink(path.c_str(), link.data(), link.size());
    if (n < 0 || static_cast<std::size_t>(n) >= link.size()) return path;
    link.resize(static_cast<std::size_t>(n));
    const std::size_t slash = path.find_last_of('/');
    if (link[0] == '/' || slash == std::string::npos) {
      path = link;
    } else {
      path.resize(slash + 1);
      path += link;
    }
  }
  Fail(1, "cannot write '" + path + "': too many levels of symbolic links");
}
#endif

// A temporary name beside `path`, within the 255 bytes that a name in a
// folder may take: the name itself is cut where it would not leave room.
std::string TemporaryBeside(const std::string& path) {
  constexpr std::size_t kNameMax = 255, kSuffix = 7;  // ".XXXXXX"
  const std::size_t slash = path.find_last_of("/\\");
  const std::size_t name_at = slash == std::string::npos ? 0 : slash + 1;
  std::string temp = path;
  if (temp.size() - name_at + kSuffix > kNameMax) temp.resize(name_at + kNameMax - kSuffix);
  return temp + ".XXXXXX";
}

}  // namespace

InputFile::InputFile(const std::string& path) {
  const std::string name = IsStdin(path) ? std::string("-") : path;
  const std::uint64_t regular = RegularFileSize(path);
  if (regular > kMaxHostFile)
    Fail(1, "'" + name + "' is " + std::to_string(regular) + " bytes, past the limit of " +
                std::to_string(kMaxHostFile) + " bytes (2 GiB) for a host");
#ifndef _WIN32
  if (const auto file_size = static_cast<std::size_t>(regular); file_size > 0 && !IsStdin(path)) {
    const int fd = OpenInput(path);
    int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
    flags |= MAP_POPULATE;  // the whole file is read: map it in one go
#endif
    void* p = mmap(nullptr, file_size, PROT_READ, flags, fd, 0);
    close(fd);
    if (p != MAP_FAILED) {
      struct sigaction sa {};
      sa.sa_handler = OnInputTruncated;
      sigaction(SIGBUS, &sa, nullptr);
      map_ = p;
      map_size_ = file_size;
      return;
    }
  }
#endif
  // A pipe or a device may not end: it is read up to the same limit.
  ReadChunks(path, [&](const char* p, std::size_t n) {
    if (bytes_.size() + n > kMaxHostFile)
      Fail(1, "'" + name + "' gives more than " + std::to_string(kMaxHostFile) + " bytes (2 GiB), the limit for a host");
    bytes_.insert(bytes_.end(), p, p + n);
  });
}

InputFile::~InputFile() {
#ifndef _WIN32
  if (map_ != nullptr) munmap(map_, map_size_);
#endif
}

std::string ReadAll(const std::string& path, std::size_t spare) {
  std::string text;
  if (const std::uint64_t size = RegularFileSize(path); size > 0 && size < SIZE_MAX)
    text.reserve(static_cast<std::size_t>(size) + spare);
  ReadChunks(path, [&](const char* p, std::size_t n) { text.append(p, n); });
  return text;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

Output::Output(const std::string& path, Hold hold) : path_(path) {
  if (path_.empty()) {
    whole_ = hold == kWhole;
#ifdef _WIN32
    _setmode(1, _O_BINARY);
#endif
    return;
  }
#ifndef _WIN32
  // Through a link to its file, which is then replaced and the link kept.
  path_ = FollowLinks(path_);
  struct stat st {};
  const bool exists = stat(path_.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) Fail(1, "cannot write '" + path + "': it is a directory");
  if (exists && !S_ISREG(st.st_mode)) {
    // A device, a FIFO or a socket is written into as it is, as other
    // tools do: it has no contents to replace.
    fd_ = open(path_.c_str(), O_WRONLY | O_BINARY);
    if (fd_ < 0) Fail(1, "cannot write '" + path + "': " + std::strerror(errno));
    direct_ = true;
    return;
  }
#endif
  temp_ = TemporaryBeside(path_);
  fd_ = mkstemp(temp_.data());
  if (fd_ < 0) Fail(1, "cannot write '" + path + "': " + std::strerror(errno));
  if (temp_.size() < sizeof g_pending) std::memcpy(g_pending, temp_.c_str(), temp_.size() + 1);
#ifdef _WIN32
  _setmode(fd_, _O_BINARY);
#else
  RemoveTemporaryOnSignals();
#endif
}

Output::~Output() {
  g_pending[0] = '\0';
  if (!path_.empty() && !committed_) {
    close(fd_);
    if (!direct_) unlink(temp_.c_str());
  }
}

void Output::Write(const char* p, std::size_t n) {
  if (whole_ || pending_.size() + n <= kChunk) {
    pending_.append(p, n);
    return;
  }
  Flush();
  if (n < kChunk)
    pending_.append(p, n);
  else
    WriteOut(p, n);
}

void Output::Flush() {
  WriteOut(pending_.data(), pending_.size());
  pending_.clear();
}

void Output::WriteOut(const char* p, std::size_t n) {
  while (n > 0) {
    const auto w = write(fd_, p, static_cast<unsigned>(n));
    if (w < 0) {
      if (errno == EINTR) continue;
      // Bytes of a mapped input that another process cut off.
      if (errno == EFAULT) Fail(1, kShrank);
      Fail(1, "cannot write '" + (path_.empty() ? std::string("-") : path_) + "': " + std::strerror(errno));
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

void Output::Commit() {
  Flush();
  if (path_.empty()) return;
  if (direct_) {
    committed_ = true;
    if (close(fd_) != 0) Fail(1, "cannot write '" + path_ + "': " + std::strerror(errno));
    return;
  }
  // The new file keeps the permissions of the file it replaces (a host
  // stays executable), or the usual ones for a new file.
  struct stat st {};
  if (stat(path_.c_str(), &st) == 0) {
#ifndef _WIN32
    fchmod(fd_, st.st_mode & 07777);
#endif
  } else {
#ifndef _WIN32
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd_, 0666 & ~mask);
#endif
  }
  const bool closed = close(fd_) == 0;
  committed_ = true;
  g_pending[0] = '\0';
  if (!closed || !ReplaceFile(temp_, path_)) {
    const std::string why = std::strerror(errno);
    unlink(temp_.c_str());
    Fail(1, "cannot write '" + path_ + "': " + why);
  }
}

}  // namespace mirelo_cli
